// Sound in a web page (the shared part, with the voice limit and the record
// of plays, is kit_sound_core.cpp): MP3 and WAV effects and music through
// Web Audio. The
// browser decodes each file (decodeAudioData) into a buffer once; every play
// is a source node on that buffer through a gain node for the volume.
//
// Gapless MP3: an MP3 file carries the encoder's delay before its first
// sample and padding after its last in its LAME tag. Where the browser's
// decoder keeps them, they are cut here (playing starts after the delay and
// loops end before the padding), so an effect sounds the moment it is played
// and a piece of music loops on its own last sample, sample-exact, as the
// source node's loop points allow.
//
// A voice over a sound's buffer count stops the sound's oldest voice.
//
// Browsers start a page's sound only after the player's first key press or
// click. Until then looping music is started silently in place (it is heard
// from its beginning once the sound starts) and one-shot effects are
// dropped: they would otherwise all sound at once at the first key.
//
// Without Web Audio (under Node) plays reach no device.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_sound_core.h"
#include "platform/kit_testing.h"
#include "platform/web/kit_web.h"

namespace {

struct Sound : KitSound {
  bool audible = false;                 // the browser holds its decoded buffer
  std::string file;                     // as the game named it
};

bool audioOpen = false;

EM_JS(int, openAudio, (), {
  const Ctx = window.AudioContext || window.webkitAudioContext;
  if (!Ctx) return 0;
  try {
    Module.kitAudio = {ctx: new Ctx(), buffers: {}, voices: {}};
  } catch (e) {
    return 0;
  }
  return 1;
});

EM_JS(void, closeAudio, (), {
  if (!Module.kitAudio) return;
  Module.kitAudio.ctx.close();
  Module.kitAudio = undefined;
});

EM_JS(void, resumeAudio, (), {
  const a = Module.kitAudio;
  if (a && a.ctx.state === 'suspended') a.ctx.resume();
});

// The sample counts of the encoder's delay and padding from an MP3's LAME
// tag, or null: the tag sits in the first frame, after the side information,
// behind "Xing" or "Info".
EM_JS(void, installMp3Trim, (), {
  Module.kitMp3Trim = bytes => {
    let at = 0;
    if (bytes.length > 10 && bytes[0] === 0x49 && bytes[1] === 0x44 && bytes[2] === 0x33)
      at = 10 + ((bytes[6] & 0x7f) << 21 | (bytes[7] & 0x7f) << 14 | (bytes[8] & 0x7f) << 7 | (bytes[9] & 0x7f));
    for (let i = at; i + 4 < Math.min(bytes.length, at + 4096); i++) {
      if (bytes[i] !== 0xff || (bytes[i + 1] & 0xe0) !== 0xe0) continue;
      const h = bytes[i + 1], c = bytes[i + 3];
      const mpeg1 = (h & 0x18) === 0x18, mono = (c & 0xc0) === 0xc0;
      const side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
      const t = i + 4 + side;
      if (t + 156 > bytes.length) return null;
      const tag = String.fromCharCode(bytes[t], bytes[t + 1], bytes[t + 2], bytes[t + 3]);
      if (tag !== 'Xing' && tag !== 'Info') return null;
      const flags = bytes[t + 7];
      let lame = t + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
      if (lame + 24 > bytes.length) return null;
      const d = lame + 21;
      const delay = bytes[d] << 4 | bytes[d + 1] >> 4, padding = (bytes[d + 1] & 0x0f) << 8 | bytes[d + 2];
      return {delay, padding};
    }
    return null;
  };
});

// Decodes the file's bytes; reports to kitWebSoundDecoded when done.
EM_JS(void, decodeSound, (int handle, const uint8_t* data, int size, int isMp3), {
  const a = Module.kitAudio;
  const bytes = HEAPU8.slice(data, data + size);
  const trim = isMp3 ? Module.kitMp3Trim(bytes) : null;
  a.ctx.decodeAudioData(bytes.buffer).then(buffer => {
    let start = 0, end = buffer.length;
    if (trim) {
      // The browser's decoder keeps the encoder's delay and padding (and
      // its own 529 samples of decoder delay) when the buffer is longer
      // than the music: cut them by the tag's counts.
      const rate = buffer.sampleRate;
      const frames = Module.kitMp3Frames(bytes) * (buffer.sampleRate >= 32000 ? 1152 : 576);
      const music = frames - trim.delay - trim.padding;
      if (music > 0 && buffer.length >= music + trim.delay) {
        start = buffer.length - music >= trim.delay + 529 ? trim.delay + 529 : trim.delay;
        if (start + music > buffer.length) start = buffer.length - music;
        end = start + music;
      }
    }
    a.buffers[handle] = {buffer, start: start / buffer.sampleRate, end: end / buffer.sampleRate};
    a.voices[handle] = [];
    _kitWebSoundDecoded(handle, 1);
  }, () => _kitWebSoundDecoded(handle, 0));
});

// Starts a voice; gives 1 when started, 0 when dropped (sound not started
// yet and not looping).
EM_JS(int, startVoice, (int handle, int loop, double gain, int maxVoices), {
  const a = Module.kitAudio;
  const b = a.buffers[handle];
  if (!b) return 0;
  if (a.ctx.state !== 'running' && !loop) return 0;
  const voices = Module.kitLiveVoices(handle);
  if (voices.length >= maxVoices) {
    const oldest = voices.shift();
    try { oldest.source.stop(); } catch (e) {}
  }
  const source = a.ctx.createBufferSource();
  source.buffer = b.buffer;
  const g = a.ctx.createGain();
  g.gain.value = gain;
  source.connect(g);
  g.connect(a.ctx.destination);
  const when = a.ctx.currentTime;
  if (loop) {
    source.loop = true;
    source.loopStart = b.start;
    source.loopEnd = b.end;
    source.start(when, b.start);
  } else {
    source.start(when, b.start, b.end - b.start);
  }
  voices.push({source, gain: g, loop: !!loop, ends: when + (b.end - b.start)});
  return 1;
});

EM_JS(void, installVoices, (), {
  // The voices of a sound still sounding (the others are forgotten).
  Module.kitLiveVoices = handle => {
    const a = Module.kitAudio;
    const now = a.ctx.state === 'running' ? a.ctx.currentTime : -1;
    const list = (a.voices[handle] || []).filter(v => v.loop || now < 0 || now < v.ends);
    a.voices[handle] = list;
    return list;
  };
  // MP3 frames in the file, counted by walking the frame headers.
  Module.kitMp3Frames = bytes => {
    const bitrates = [[0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
                      [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]];
    const rates = [[44100, 48000, 32000], [22050, 24000, 16000], [11025, 12000, 8000]];
    let at = 0, frames = 0;
    if (bytes.length > 10 && bytes[0] === 0x49 && bytes[1] === 0x44 && bytes[2] === 0x33)
      at = 10 + ((bytes[6] & 0x7f) << 21 | (bytes[7] & 0x7f) << 14 | (bytes[8] & 0x7f) << 7 | (bytes[9] & 0x7f));
    while (at + 4 <= bytes.length) {
      if (bytes[at] !== 0xff || (bytes[at + 1] & 0xe0) !== 0xe0) break;
      const version = (bytes[at + 1] >> 3) & 3, layer = (bytes[at + 1] >> 1) & 3;
      const br = bytes[at + 2] >> 4, sr = (bytes[at + 2] >> 2) & 3, pad = (bytes[at + 2] >> 1) & 1;
      if (layer !== 1 || version === 1 || br === 0 || br === 15 || sr === 3) break;
      const v = version === 3 ? 0 : version === 2 ? 1 : 2;
      const rate = rates[v][sr], kbps = bitrates[v === 0 ? 0 : 1][br];
      const size = Math.floor((v === 0 ? 144000 : 72000) * kbps / rate) + pad;
      if (size < 4) break;
      at += size;
      frames++;
    }
    return frames;
  };
});

EM_JS(void, stopVoices, (int handle), {
  const a = Module.kitAudio;
  for (const v of a.voices[handle] || []) {
    try { v.source.stop(); } catch (e) {}
  }
  a.voices[handle] = [];
});

EM_JS(int, liveVoiceCount, (int handle), { return Module.kitLiveVoices(handle).length; });

EM_JS(void, setVoiceGain, (int handle, double gain), {
  for (const v of Module.kitLiveVoices(handle)) v.gain.gain.value = gain;
});

EM_JS(void, forgetAll, (), {
  const a = Module.kitAudio;
  for (const h in a.voices)
    for (const v of a.voices[h]) {
      try { v.source.stop(); } catch (e) {}
    }
  a.buffers = {};
  a.voices = {};
});

Sound* soundOf(int handle) { return static_cast<Sound*>(kitSoundOf(handle)); }

double gainOf(const KitSound& s) { return s.volume / 255.0 * (s.factor / 100.0); }

bool isWave(const uint8_t* data, int64_t size) {
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

// Without Web Audio a file is only looked at: a WAV header or an MP3 frame
// header in its first bytes.
bool looksLikeSound(const uint8_t* data, int64_t size) {
  if (isWave(data, size)) return true;
  int64_t at = 0;
  if (size > 10 && std::memcmp(data, "ID3", 3) == 0)
    at = 10 + ((data[6] & 0x7f) << 21 | (data[7] & 0x7f) << 14 | (data[8] & 0x7f) << 7 | (data[9] & 0x7f));
  return at + 2 <= size && data[at] == 0xff && (data[at + 1] & 0xe0) == 0xe0;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void kitWebSoundDecoded(int handle, int ok) {
  if (Sound* s = soundOf(handle)) {
    s->ready = ok != 0;
    s->audible = ok != 0;
  }
  kitWebSettleLoad(handle, ok != 0);
}

bool kitSoundInit() {
  if (audioOpen || kitLogicOnly() || !kitWebInPage()) return true;
  if (!openAudio()) {
    std::fprintf(stderr, "pomporo: this browser has no Web Audio; running without sound\n");
    return true;
  }
  installMp3Trim();
  installVoices();
  audioOpen = true;
  return true;
}

void kitWebResumeSound() {
  if (audioOpen) resumeAudio();
}

void kitSoundEnd() {
  if (audioOpen) closeAudio();
  audioOpen = false;
  kitSoundForgetSounds();
}

void kitSoundReset() {
  if (audioOpen) forgetAll();
  kitSoundForgetAll();
}

int loadSound(const char* path, int bufferCount) {
  if (!path) return -1;
  auto sound = std::make_shared<Sound>();
  sound->file = path;
  const int handle = kitSoundAdd(sound, bufferCount);
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  kitLoadStart(
      handle,
      [bytes, file = std::string(path)]() {
        uint8_t* data = nullptr;
        int64_t size = 0;
        if (!readWholeFile(file.c_str(), &data, &size)) return false;
        const bool ok = size > 0 && size <= INT32_MAX && looksLikeSound(data, size);
        if (ok) bytes->assign(data, data + size);
        freeWholeFile(data);
        return ok;
      },
      [sound, bytes, handle]() {
        if (!audioOpen) {
          sound->ready = true;
          return true;
        }
        // The browser decodes in the background; the load ends when it is done.
        kitWebDeferLoad(handle);
        decodeSound(handle, bytes->data(), static_cast<int>(bytes->size()), isWave(bytes->data(), bytes->size()) ? 0 : 1);
        bytes->clear();
        return true;
      });
  if (!kitAsyncEnabled() && getHandleLoadState(handle) == LOAD_STATE_FAILED) return -1;
  return handle;
}

bool kitSoundAudible(const KitSound& sound) { return static_cast<const Sound&>(sound).audible; }

// A voice the browser drops (sound not started yet, not looping) is still a
// play.
bool kitSoundStartVoice(int handle, int, KitSound& sound, bool loop, uint64_t) {
  startVoice(handle, loop ? 1 : 0, gainOf(sound), sound.bufferCount);
  return true;
}

void kitSoundStopVoices(int handle, int, KitSound& sound) {
  if (kitSoundAudible(sound)) stopVoices(handle);
}

int kitSoundDeviceVoices(int handle, int, const KitSound& sound) {
  return kitSoundAudible(sound) ? liveVoiceCount(handle) : 0;
}

void kitSoundVolumeChanged(int handle, int, const KitSound& sound) {
  if (kitSoundAudible(sound)) setVoiceGain(handle, gainOf(sound));
}

void kitSoundPlayed(const KitSound& sound, bool loop) { kitWebNoteSound(static_cast<const Sound&>(sound).file, loop); }

// The browser's gain, on the desktop mixer's 0..128 scale (every voice of a
// sound has the same gain).
int kitTestMixerVolume(int handle) {
  const Sound* s = soundOf(handle);
  if (!s) return -1;
  return (s->volume * 128 * s->factor + 127 * 100) / (255 * 100);
}

// The browser mixes on its own: there is no mix to capture.
void kitTestCaptureMix(bool) {}
std::vector<int16_t> kitTestCapturedMix() { return {}; }
int64_t kitTestLastPlayMixFrame() { return -1; }

