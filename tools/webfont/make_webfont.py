#!/usr/bin/python3
"""Makes the web page's font: IPA Gothic cut down to the characters a player
meets, as WOFF2.

    make_webfont.py FONT.ttf OUT.woff2 [SOURCE_DIR]...

Kept: ASCII and Latin-1, the Japanese punctuation, kana and full- and
half-width forms, every character of JIS X 0208 (both levels of kanji, so
that nearly every name a player types is drawn in the game's face), and every
character written in the files under the SOURCE_DIRs (the game's own text).
Left out: the signs this face draws at superscript size (the copyright and
registered signs, the trade mark), which the page takes from the browser's
sans-serif face, as the desktop takes them from another face; and anything
else, which the browser draws in a face of its own. The face's hinting
programs are left out too (nearly half the file): a browser draws canvas
text with light hinting, which never runs them, and the glyphs come out the
same pixels with or without them.

Needs Debian's python3-fonttools and python3-brotli.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

SUPERSCRIPT_SIGNS = {0x00A9, 0x00AE, 0x2122}
TEXT_SUFFIXES = ('.cpp', '.h', '.txt', '.pic', '.song', '.shape')


def jis_x_0208():
    chars = set()
    for code in range(0x80, 0x10000):
        try:
            encoded = chr(code).encode('euc_jp')
        except UnicodeEncodeError:
            continue
        # Two bytes from A1 A1 on are JIS X 0208; 8E is half-width katakana.
        if len(encoded) == 2 and encoded[0] >= 0xA1:
            chars.add(code)
    return chars


def characters_in(folder):
    chars = set()
    for root, _, files in os.walk(folder):
        for name in files:
            if not name.endswith(TEXT_SUFFIXES):
                continue
            with open(os.path.join(root, name), encoding='utf-8', errors='ignore') as f:
                chars.update(ord(c) for c in f.read() if ord(c) >= 0x80)
    return chars


def main():
    if len(sys.argv) < 3:
        sys.exit('usage: make_webfont.py FONT.ttf OUT.woff2 [SOURCE_DIR]...')
    source, out, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
    chars = set(range(0x20, 0x7F)) | set(range(0xA0, 0x100))
    chars |= set(range(0x3000, 0x3100)) | set(range(0xFF00, 0xFFF0))
    chars |= jis_x_0208()
    for folder in folders:
        chars |= characters_in(folder)
    chars -= SUPERSCRIPT_SIGNS

    font = TTFont(source)
    options = subset.Options()
    options.flavor = 'woff2'
    options.layout_features = ['*']
    options.name_IDs = ['*']
    options.name_languages = ['*']
    options.notdef_outline = True
    options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(chars))
    subsetter.subset(font)
    font.flavor = 'woff2'
    partial = out + '.part'
    font.save(partial)
    os.replace(partial, out)


if __name__ == '__main__':
    main()
