// Sound on the desktop (the shared part, with the voice limit and the
// record of plays, is kit_sound_core.cpp): MP3 and WAV effects and music,
// mixed by SDL_mixer. Every file is
// decoded by this file itself (mpg123 for MP3, SDL's WAV reader for WAV) into
// the one format the mixer is opened with, so a sound can be checked and
// loaded on the loader thread whether or not an audio device exists.
//
// Short sounds are decoded whole into memory. A long MP3 already in the
// mixer's format (music) keeps only its file's bytes and is decoded while it
// plays: its voice plays a silent chunk of exactly the decoded length (pages
// of zeros that take no memory), and an effect on the voice's channel writes
// the decoded samples over it before the channel's volume is applied. The
// mixer thus starts, loops, ends and steals such a voice exactly as it would
// the decoded samples, and the output is the same sample for sample.
//
// A voice steals the mixer channel of its sound's oldest voice when the
// sound's buffer count is reached. A sound loaded while no mixer is open
// stays silent.
#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>
#include <dlfcn.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_sound_core.h"
#include "platform/kit_testing.h"

namespace {

constexpr int OUT_RATE = 44100;
constexpr int OUT_CHANNELS = 2;
constexpr SDL_AudioFormat OUT_FORMAT = AUDIO_S16SYS;
// A decoded sound larger than this (about 25 minutes) is taken for a damaged
// file: a few bytes of MP3 can claim a long stream.
constexpr size_t MAX_PCM_BYTES = size_t{256} << 20;
// Sample rates a WAV file may have.
constexpr int MIN_RATE = 4000;
constexpr int MAX_RATE = 384000;

// An MP3 that decodes to at least this much (about 10 s) is decoded while it
// plays rather than kept decoded.
constexpr size_t STREAM_MIN_BYTES = size_t{OUT_RATE} * OUT_CHANNELS * 2 * 10;
size_t streamMinBytes = STREAM_MIN_BYTES;

struct Sound : KitSound {
  std::vector<uint8_t> pcm;   // OUT_FORMAT, OUT_CHANNELS, OUT_RATE
  // A sound decoded while it plays: the MP3 file, its decoded length in
  // bytes and a read-only mapping of that many zero bytes for the chunk.
  std::vector<uint8_t> mp3;
  size_t streamBytes = 0;
  void* silence = nullptr;
  Mix_Chunk chunk{};

  bool streamed() const { return silence != nullptr; }
  ~Sound() override {
    if (silence) munmap(silence, streamBytes);
  }
};

std::atomic<bool> mixerOpen{false};
// Which sound started what is on each mixer channel, and when (for stealing).
std::vector<int> channelOwner;
std::vector<uint64_t> channelStart;

// The mixed output as the device receives it, kept while a benchmark asks
// for it (kitTestCaptureMix). The mixer's thread appends; the lock guards
// the samples and the count of frames mixed since the capture began.
std::mutex captureLock;
bool capturing = false;
std::vector<int16_t> captured;
int64_t capturedFrames = 0;
int64_t lastPlayMixFrame = -1;

void SDLCALL captureMix(void*, Uint8* stream, int len) {
  std::lock_guard<std::mutex> hold(captureLock);
  if (!capturing) return;
  const auto* samples = reinterpret_cast<const int16_t*>(stream);
  captured.insert(captured.end(), samples, samples + len / 2);
  capturedFrames += len / (2 * OUT_CHANNELS);
}

int64_t framesMixed() {
  std::lock_guard<std::mutex> hold(captureLock);
  return capturing ? capturedFrames : -1;
}

Sound* soundOf(int handle) { return static_cast<Sound*>(kitSoundOf(handle)); }

// At a factor of 100 % this is the plain 0..255 to 0..128 scaling.
int mixVolume(int volume, int factor = 100) {
  return (volume * MIX_MAX_VOLUME * factor + 127 * 100) / (255 * 100);
}
int mixVolumeOf(const Sound& s) { return mixVolume(s.volume, s.factor); }

// Converts one run of samples in `from` to the mixer's format, appended to out.
bool convertAppend(const uint8_t* src, size_t bytes, const SDL_AudioSpec& from, std::vector<uint8_t>& out) {
  const size_t frameBytes = size_t{SDL_AUDIO_BITSIZE(from.format) / 8u} * from.channels;
  if (frameBytes == 0 || from.freq <= 0) return false;
  // Room for the whole result at once, so the pieces below never move what
  // is already converted. A result over the limit fails below anyway.
  const size_t expected = bytes / frameBytes * OUT_RATE / static_cast<size_t>(from.freq) * (OUT_CHANNELS * 2) + 4096;
  // Grown at least twofold, so that many short runs cost no more than one.
  const size_t wanted = out.size() + expected;
  if (wanted <= MAX_PCM_BYTES && wanted > out.capacity())
    out.reserve(std::min(std::max(wanted, out.capacity() * 2), MAX_PCM_BYTES));
  SDL_AudioStream* stream = SDL_NewAudioStream(from.format, from.channels, from.freq, OUT_FORMAT, OUT_CHANNELS, OUT_RATE);
  if (!stream) return false;
  bool ok = true;
  // Fed in pieces so the stream's own buffer stays small.
  constexpr size_t PIECE = 1 << 16;
  uint8_t buffer[PIECE];
  auto drain = [&]() {
    for (;;) {
      const int got = SDL_AudioStreamGet(stream, buffer, PIECE);
      if (got < 0) { ok = false; return; }
      if (got == 0) return;
      if (out.size() + got > MAX_PCM_BYTES) { ok = false; return; }
      out.insert(out.end(), buffer, buffer + got);
    }
  };
  for (size_t pos = 0; ok && pos < bytes; pos += PIECE) {
    const size_t n = std::min(PIECE, bytes - pos);
    if (SDL_AudioStreamPut(stream, src + pos, static_cast<int>(n)) != 0) ok = false;
    else drain();
  }
  if (ok && SDL_AudioStreamFlush(stream) == 0) drain();
  SDL_FreeAudioStream(stream);
  return ok;
}

bool isWave(const uint8_t* data, int64_t size) {
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

// The chunks up to the samples must lie inside the file. SDL's reader would
// otherwise reserve whatever a damaged size field claims before it finds
// the file shorter.
bool waveChunksFit(const uint8_t* data, int64_t size) {
  int64_t at = 12;
  while (at + 8 <= size) {
    const uint32_t length = data[at + 4] | (data[at + 5] << 8) | (data[at + 6] << 16) | (uint32_t{data[at + 7]} << 24);
    if (length > size - at - 8) return false;
    if (std::memcmp(data + at, "data", 4) == 0) return true;
    at += 8 + length + (length & 1);
  }
  return false;
}

bool decodeWave(const uint8_t* data, int64_t size, bool keep, std::vector<uint8_t>& out) {
  if (!waveChunksFit(data, size)) return false;
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) return false;
  SDL_AudioSpec spec;
  Uint8* samples = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &samples, &length)) return false;
  // A damaged header with a rate of a few hertz would resample a few bytes
  // into hundreds of megabytes; no sound file is recorded like that.
  if (spec.freq < MIN_RATE || spec.freq > MAX_RATE) {
    SDL_FreeWAV(samples);
    return false;
  }
  // Converted even when only checked: a layout the converter refuses must
  // fail the same way in every run mode. Effects are short.
  bool ok = length > 0 && convertAppend(samples, length, spec, out) && !out.empty();
  SDL_FreeWAV(samples);
  if (!keep) out.clear();
  return ok;
}

std::once_flag mpg123Once;
bool mpg123Ready = false;

// mpg123 decodes straight into one buffer sized from the length the stream
// announces, so a long piece of music is neither grown piece by piece nor
// copied again. The announced length is only a first guess: a damaged or
// untagged file may announce too little (the buffer then doubles) or far too
// much (the guess is bounded by what the file's bytes can decode to, and the
// unused part is given back at the end).
//
// Runs of samples between format changes lie back to back in the buffer;
// only a stream that is not already in the mixer's format goes through the
// converter.
struct DecodedRun {
  SDL_AudioSpec spec;
  size_t begin;
  size_t end;
};

// Space kept free ahead of each read: more than one frame's samples, so a
// buffer sized to the exact length still ends the stream without growing.
constexpr size_t READ_ROOM = size_t{1} << 14;
// No MP3 frame decodes to more than about a hundred times its own size (the
// lowest bit rates); a claimed length beyond that is not believed at first.
constexpr size_t MAX_EXPANSION = 128;
// First guess for a stream that announces no length: 128 kbit/s music
// decodes to about eleven times its size.
constexpr size_t GUESS_EXPANSION = 16;

bool matchesMixer(const SDL_AudioSpec& spec) {
  return spec.freq == OUT_RATE && spec.channels == OUT_CHANNELS && spec.format == OUT_FORMAT;
}

// A decoder with the whole MP3 fed to it; nullptr when there is none.
// `fed` says whether the bytes were taken. Gapless: the encoder's delay
// before the first sample and its padding after the last are cut by the
// stream's LAME tag, so an effect sounds the moment it is played and a piece
// of music loops on its own last sample.
mpg123_handle* newMp3Feed(const uint8_t* data, size_t size, bool& fed) {
  fed = false;
  std::call_once(mpg123Once, [] { mpg123Ready = mpg123_init() == MPG123_OK; });
  if (!mpg123Ready) return nullptr;
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return nullptr;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  fed = mpg123_open_feed(mh) == MPG123_OK;
  // Lets an untagged constant-rate stream announce its length too.
  if (fed) mpg123_set_filesize(mh, static_cast<off_t>(size));
  fed = fed && mpg123_feed(mh, data, size) == MPG123_OK;
  return mh;
}

bool decodeMp3(const uint8_t* data, int64_t size, bool keep, std::vector<uint8_t>& out) {
  bool ok = false;
  mpg123_handle* mh = newMp3Feed(data, static_cast<size_t>(size), ok);
  if (!mh) return false;

  std::vector<uint8_t> raw;
  size_t used = 0;
  std::vector<DecodedRun> runs;
  const size_t claimBound = std::min(static_cast<size_t>(size) * MAX_EXPANSION, MAX_PCM_BYTES);
  // Grows the buffer so that at least READ_ROOM bytes are free.
  auto makeRoom = [&](size_t wanted) {
    if (raw.size() - used >= READ_ROOM && wanted <= raw.size()) return;
    size_t target = std::max({wanted, used + READ_ROOM, std::min(raw.size() * 2, MAX_PCM_BYTES)});
    raw.resize(std::min(target, MAX_PCM_BYTES + READ_ROOM));
  };
  bool decodedAny = false;
  while (ok) {
    // Before the first format nothing is decoded yet, and a check keeps
    // nothing: both read into a scrap buffer.
    const bool intoRaw = keep && !runs.empty();
    if (intoRaw) makeRoom(0);
    uint8_t scrap[READ_ROOM];
    uint8_t* dst = intoRaw ? raw.data() + used : scrap;
    const size_t room = intoRaw ? raw.size() - used : sizeof scrap;
    size_t done = 0;
    const int ret = mpg123_read(mh, dst, room, &done);
    // Samples read before a change of format still belong to the old run.
    if (done > 0 && !runs.empty()) {
      decodedAny = true;
      // Checking that a file decodes needs its first frame only.
      if (!keep) break;
      used += done;
      runs.back().end = used;
      if (used > MAX_PCM_BYTES) { ok = false; break; }
    }
    if (ret == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(mh, &rate, &channels, &encoding);
      SDL_AudioSpec spec{};
      spec.freq = static_cast<int>(rate);
      spec.channels = static_cast<Uint8>(channels);
      spec.format = AUDIO_S16SYS;
      runs.push_back({spec, used, used});
      if (keep && runs.size() == 1) {
        const off_t samples = mpg123_length(mh);
        const size_t frameBytes = size_t{2} * static_cast<size_t>(std::max(channels, 1));
        size_t claimed = std::min(static_cast<size_t>(size) * GUESS_EXPANSION, claimBound);
        if (samples > 0) claimed = static_cast<size_t>(samples) <= claimBound / frameBytes
                                       ? static_cast<size_t>(samples) * frameBytes : claimBound;
        makeRoom(claimed + READ_ROOM);
      }
      continue;
    }
    if (ret != MPG123_OK) break;   // end of the data, or a stream it cannot go on with
  }
  mpg123_delete(mh);
  if (!ok || !decodedAny) return false;
  if (!keep) return true;

  if (runs.size() == 1 && matchesMixer(runs[0].spec)) {
    raw.resize(used);
    // A guess far above the real length would otherwise stay allocated for
    // as long as the sound is loaded.
    if (raw.capacity() - used > std::max(used / 8, READ_ROOM * 4)) raw.shrink_to_fit();
    out.swap(raw);
  } else {
    for (const DecodedRun& run : runs)
      if (run.end > run.begin && !convertAppend(raw.data() + run.begin, run.end - run.begin, run.spec, out))
        return false;
  }
  return !out.empty();
}

// Decodes an MP3 a piece at a time, exactly as decodeMp3 decodes it whole
// (the same decoder settings, the whole file fed at once), for a stream
// whose one format is the mixer's.
class Mp3Reader {
 public:
  Mp3Reader() = default;
  Mp3Reader(const Mp3Reader&) = delete;
  Mp3Reader& operator=(const Mp3Reader&) = delete;
  ~Mp3Reader() { close(); }

  bool open(const uint8_t* data, size_t size) {
    close();
    bool ok = false;
    mh = newMp3Feed(data, size, ok);
    if (!mh) return false;
    formats = 0;
    matches = true;
    ended = !ok;
    return ok;
  }

  // Up to `room` bytes of samples; fewer only at the end of the stream.
  size_t read(uint8_t* out, size_t room) {
    size_t got = 0;
    while (got < room && !ended) {
      size_t done = 0;
      const int ret = mpg123_read(mh, out + got, room - got, &done);
      if (formats > 0) got += done;   // nothing is decoded before the first format
      if (ret == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(mh, &rate, &channels, &encoding);
        ++formats;
        SDL_AudioSpec spec{};
        spec.freq = static_cast<int>(rate);
        spec.channels = static_cast<Uint8>(channels);
        spec.format = AUDIO_S16SYS;
        if (!matchesMixer(spec)) matches = false;
        continue;
      }
      if (ret != MPG123_OK) ended = true;
    }
    return got;
  }

  // True while every format met so far is the mixer's and there was one.
  bool oneMixerFormat() const { return formats == 1 && matches; }

 private:
  void close() {
    if (mh) mpg123_delete(mh);
    mh = nullptr;
  }
  mpg123_handle* mh = nullptr;
  int formats = 0;
  bool matches = true;
  bool ended = true;
};

// The decoded length of an MP3 that can be decoded while it plays, or 0
// when it cannot (another format, a change of format, nothing decoded, or
// more than the largest sound the kit keeps).
size_t streamableLength(const uint8_t* data, size_t size) {
  Mp3Reader reader;
  if (!reader.open(data, size)) return 0;
  std::vector<uint8_t> scrap(size_t{1} << 16);
  size_t total = 0;
  for (;;) {
    const size_t got = reader.read(scrap.data(), scrap.size());
    total += got;
    if (!reader.oneMixerFormat() && total > 0) return 0;
    if (total > MAX_PCM_BYTES) return 0;
    if (got < scrap.size()) break;
  }
  return reader.oneMixerFormat() ? total : 0;
}

// One voice of a streamed sound: where the channel is in the chunk, and the
// decoder that is that far into the file.
struct StreamVoice {
  std::shared_ptr<Sound> sound;
  Mp3Reader reader;
  size_t position = 0;
};

// Runs on the mixer's thread for each run of the chunk the channel mixes,
// in order; the runs wrap to the start of the chunk exactly at its end.
void SDLCALL streamEffect(int, void* stream, int len, void* udata) {
  auto* voice = static_cast<StreamVoice*>(udata);
  auto* out = static_cast<uint8_t*>(stream);
  const Sound& s = *voice->sound;
  size_t left = static_cast<size_t>(len);
  while (left > 0) {
    if (voice->position >= s.streamBytes) {
      voice->reader.open(s.mp3.data(), s.mp3.size());
      voice->position = 0;
    }
    const size_t want = std::min(left, s.streamBytes - voice->position);
    const size_t got = voice->reader.read(out, want);
    std::memset(out + got, 0, want - got);   // the file was checked whole; never expected
    out += want;
    left -= want;
    voice->position += want;
  }
}

void SDLCALL streamDone(int, void* udata) { delete static_cast<StreamVoice*>(udata); }

// Runs on the loader thread when asynchronous loading is on.
bool readSound(const std::string& path, bool keep, Sound& sound) {
  uint8_t* data = nullptr;
  int64_t size = 0;
  // No sound file holds more than the largest sound the kit keeps.
  if (!readWholeFile(path.c_str(), &data, &size, static_cast<int64_t>(MAX_PCM_BYTES))) return false;
  // A file whose bytes could not decode to a stream worth keeping out of
  // memory is not tried: effects are decoded once, whole.
  if (keep && size > 0 && !isWave(data, size) &&
      static_cast<size_t>(size) * MAX_EXPANSION >= streamMinBytes) {
    const size_t length = streamableLength(data, static_cast<size_t>(size));
    if (length >= streamMinBytes) {
      sound.mp3.assign(data, data + size);
      freeWholeFile(data);
      sound.streamBytes = length;
      sound.pcm.clear();
      return true;
    }
  }
  const bool ok = kitDecodeSound(data, size, keep, &sound.pcm);
  freeWholeFile(data);
  return ok;
}

// ALSA's library prints its own complaints on standard error when there is
// no sound card, several lines before SDL even reports the failure. SDL loads
// it at run time, so its error handler is reached the same way; without it
// there is nothing to quiet.
void silentAlsa(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  static bool done = false;
  if (done) return;
  done = true;
  void* lib = dlopen("libasound.so.2", RTLD_LAZY);
  if (!lib) return;
  auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler"));
  if (setHandler) setHandler(silentAlsa);
  // The library stays loaded: the handler must outlive every use of it.
}

}  // namespace

bool kitDecodeSound(const uint8_t* data, int64_t size, bool keep, std::vector<uint8_t>* pcm) {
  pcm->clear();
  bool ok = false;
  if (data && size > 0 && size <= INT32_MAX)
    ok = isWave(data, size) ? decodeWave(data, size, keep, *pcm) : decodeMp3(data, size, keep, *pcm);
  if (!ok) pcm->clear();
  return ok;
}

namespace {

int freeChannel() {
  const int count = static_cast<int>(channelOwner.size());
  for (int ch = 0; ch < count; ++ch)
    if (!Mix_Playing(ch)) return ch;
  const int grown = Mix_AllocateChannels(count + 16);
  channelOwner.resize(grown, -1);
  channelStart.resize(grown, 0);
  return grown > count ? count : -1;
}

}  // namespace

bool kitSoundInit() {
  if (mixerOpen || kitLogicOnly()) return true;
  quietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "pomporo: no audio device (%s); running without sound\n", SDL_GetError());
    return true;
  }
  if (Mix_OpenAudioDevice(OUT_RATE, OUT_FORMAT, OUT_CHANNELS, 1024, nullptr, 0) != 0) {
    std::fprintf(stderr, "pomporo: no audio device (%s); running without sound\n", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
  }
  const int channels = Mix_AllocateChannels(48);
  channelOwner.assign(channels, -1);
  channelStart.assign(channels, 0);
  mixerOpen = true;
  return true;
}

void kitSoundEnd() {
  if (mixerOpen) {
    Mix_SetPostMix(nullptr, nullptr);
    {
      std::lock_guard<std::mutex> hold(captureLock);
      capturing = false;
      captured.clear();
    }
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixerOpen = false;
  }
  channelOwner.clear();
  channelStart.clear();
  // A load still running on the loader thread keeps its own record alive.
  kitSoundForgetSounds();
}

// Forgets every sound; the mixer stays as it is (open while the kit runs).
void kitSoundReset() {
  if (mixerOpen) Mix_HaltChannel(-1);
  for (int& owner : channelOwner) owner = -1;
  kitSoundForgetAll();
  streamMinBytes = STREAM_MIN_BYTES;
}

int loadSound(const char* path, int bufferCount) {
  if (!path) return -1;
  auto sound = std::make_shared<Sound>();
  const int handle = kitSoundAdd(sound, bufferCount);
  // Without a mixer the samples would never be heard: only check the file.
  const bool keep = mixerOpen;
  const bool async = kitAsyncEnabled();
  kitLoadStart(
      handle,
      [sound, keep, file = std::string(path)]() { return readSound(file, keep, *sound); },
      [sound]() {
        if (sound->streamBytes > 0) {
          void* zeros = mmap(nullptr, sound->streamBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
          if (zeros == MAP_FAILED) return false;
          sound->silence = zeros;
        }
        if (sound->pcm.empty() && !sound->streamed()) {
          sound->ready = true;
          return true;
        }
        sound->chunk.allocated = 0;
        sound->chunk.abuf = sound->streamed() ? static_cast<Uint8*>(sound->silence) : sound->pcm.data();
        sound->chunk.alen = static_cast<Uint32>(sound->streamed() ? sound->streamBytes : sound->pcm.size());
        sound->chunk.volume = MIX_MAX_VOLUME;
        sound->ready = true;
        return true;
      });
  if (!sound->ready && !async) return -1;
  return handle;
}

bool kitSoundAudible(const KitSound& sound) {
  const auto& s = static_cast<const Sound&>(sound);
  return mixerOpen && (!s.pcm.empty() || s.streamed());
}

bool kitSoundStartVoice(int, int index, KitSound& sound, bool loop, uint64_t start) {
  auto& s = static_cast<Sound&>(sound);
  int voices = 0, oldest = -1;
  for (int ch = 0; ch < static_cast<int>(channelOwner.size()); ++ch) {
    if (channelOwner[ch] != index || !Mix_Playing(ch)) continue;
    ++voices;
    if (oldest < 0 || channelStart[ch] < channelStart[oldest]) oldest = ch;
  }
  int ch;
  if (voices >= s.bufferCount) {
    ch = oldest;
    Mix_HaltChannel(ch);
  } else {
    ch = freeChannel();
  }
  if (ch < 0) return false;
  if (s.streamed()) {
    // The channel is not playing now, so the effect is only called once
    // the chunk below starts, from its first byte.
    auto* voice = new StreamVoice{std::static_pointer_cast<Sound>(kitSoundShared(index)), {}, 0};
    if (!voice->reader.open(s.mp3.data(), s.mp3.size()) ||
        !Mix_RegisterEffect(ch, streamEffect, streamDone, voice)) {
      delete voice;
      return false;
    }
  }
  Mix_Volume(ch, mixVolumeOf(s));
  const int64_t mixedBefore = framesMixed();
  if (Mix_PlayChannel(ch, &s.chunk, loop ? -1 : 0) < 0) {
    if (s.streamed()) Mix_UnregisterAllEffects(ch);
    return false;
  }
  // The voice starts at the beginning of the next mix; a mix that ran during
  // the call leaves the start unknown.
  const int64_t mixedAfter = framesMixed();
  lastPlayMixFrame = mixedBefore == mixedAfter ? mixedBefore : -1;
  channelOwner[ch] = index;
  channelStart[ch] = start;
  return true;
}

void kitSoundStopVoices(int, int index, KitSound&) {
  if (!mixerOpen) return;
  for (int ch = 0; ch < static_cast<int>(channelOwner.size()); ++ch)
    if (channelOwner[ch] == index) {
      Mix_HaltChannel(ch);
      channelOwner[ch] = -1;
    }
}

int kitSoundDeviceVoices(int, int index, const KitSound&) {
  int voices = 0;
  if (mixerOpen)
    for (int ch = 0; ch < static_cast<int>(channelOwner.size()); ++ch)
      if (channelOwner[ch] == index && Mix_Playing(ch)) ++voices;
  return voices;
}

void kitSoundVolumeChanged(int, int index, const KitSound& sound) {
  if (!mixerOpen) return;
  for (int ch = 0; ch < static_cast<int>(channelOwner.size()); ++ch)
    if (channelOwner[ch] == index) Mix_Volume(ch, mixVolumeOf(static_cast<const Sound&>(sound)));
}

void kitSoundPlayed(const KitSound&, bool) {}

int kitTestMixerVolume(int handle) {
  int index;
  const KitSound* s = kitSoundOf(handle, &index);
  if (!s) return -1;
  if (mixerOpen)
    for (int ch = 0; ch < static_cast<int>(channelOwner.size()); ++ch)
      if (channelOwner[ch] == index && Mix_Playing(ch)) return Mix_Volume(ch, -1);
  return mixVolumeOf(static_cast<const Sound&>(*s));
}

void kitTestCaptureMix(bool on) {
  if (!mixerOpen) return;
  {
    std::lock_guard<std::mutex> hold(captureLock);
    capturing = on;
    captured.clear();
    capturedFrames = 0;
    lastPlayMixFrame = -1;
  }
  Mix_SetPostMix(on ? captureMix : nullptr, nullptr);
}

std::vector<int16_t> kitTestCapturedMix() {
  std::lock_guard<std::mutex> hold(captureLock);
  return captured;
}

int64_t kitTestLastPlayMixFrame() { return lastPlayMixFrame; }

void kitTestSetStreamMinBytes(size_t bytes) { streamMinBytes = bytes; }
size_t kitTestStreamMinBytes() { return streamMinBytes; }
bool kitTestSoundStreamed(int handle) {
  const Sound* s = soundOf(handle);
  return s && s->streamed();
}

