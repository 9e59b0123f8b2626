// Internals shared by the kit's input/output files (files, sound, keys and
// text input, message boxes, the file dialog, random numbers). Not for the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Program-start state of each file's globals (tests reach them all through
// kitTestResetIo in kit_testing.h).
void kitFileReset();
void kitRandomReset();
void kitMsgBoxReset();
void kitDialogReset();
void kitSoundReset();

// Notes a call for kitTestWatchCalls (kit_testing.h); any thread.
enum class KitCallKind : int;
void kitTestNoteCall(KitCallKind kind, int handle, int value);
void kitTestCallsReset();

// Closes every file still open and the archives the search keeps open, so a
// kit started again finds its archives afresh (an archive replaced on disk
// in between is read anew). The extension and key stay as they were set:
// the game may set them before starting the kit. kitEnd calls it, after the
// loader thread has stopped.
void kitFileEnd();

// UTF-8 <-> UTF-16 for the text input and the file dialog. Malformed UTF-8
// becomes U+FFFD; unpaired surrogates become U+FFFD.
std::u16string kitUtf8To16(const std::string& s);
std::string kitUtf16To8(const std::u16string& s);

// GTK for the message boxes and the file dialog, started on first use (main
// thread only). False when there is no display to show them on.
bool kitGtkInit();
// Lets GTK finish pending work (a closed dialog disappears from the screen).
void kitGtkFlush();

// Decodes a whole MP3 or WAV file (told apart by its first bytes) into
// 44100 Hz 16-bit stereo samples. With keep false it only checks that the
// file decodes and leaves pcm empty. False for anything that is not a sound.
bool kitDecodeSound(const uint8_t* data, int64_t size, bool keep, std::vector<uint8_t>* pcm);

// ---------------------------------------------------------------- hooks of the backend
// The message boxes (kit_msgbox_core.cpp) and the file dialog
// (kit_dialog_core.cpp) keep the tests' queued answers and records; only in
// the window run mode, with no answer queued, do they ask the backend.

// Shows a box and waits for the player: MSGBOX_OK for an error box,
// MSGBOX_YES or MSGBOX_NO for a question; MSGBOX_FAILED when no box can be
// shown. `buttons` are the labels, left to right (No, Yes or OK), when the
// backend takes them (kitBoxesTakeButtonLabels), else empty.
int kitShowBox(const char* text, const char* caption, bool question, const std::vector<std::string>& buttons);
extern const bool kitBoxesTakeButtonLabels;
// Lets the player choose a file to open or to save (filterPattern: "*.a;*.b"),
// starting at `initial` (a file) or else `startFolder` (a folder, or "" for
// the chooser's own choice). The chosen path in UTF-8, or nothing when the
// player cancelled or no chooser can be shown.
std::optional<std::string> kitChooseFile(const char* title, const char* filterName, const char* filterPattern,
                                         const std::string& initial, const std::string& startFolder,
                                         bool forSaving);
