// Measures the game's sounds as the player hears them: each effect and each
// piece of music is loaded from the built Data.bin by the kit, played by the
// kit's mixer on SDL's dummy audio driver, and the mixed output is captured
// as the sound device receives it (kitTestCaptureMix). For each sound:
//
//   start    sound data from the play call to the first sample above -60 dBFS
//            (the largest of the runs), in ms; the device's own buffering
//            comes on top of this and is the same for every sound
//   rms      over the whole sound, and the loudest 50 ms window, in dBFS
//   peak     the largest sample, in dBFS
//   offset   the mean sample value (the DC offset), full scale = 1
//
// Music is measured over its first 10 seconds.
//
//   pomporo-soundbench [runs] [folder]   (default 3 runs; folder holds
//                                         Data.bin, default <build>/bin)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "assets/catalogue.h"
#include "core/archive_key.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"

namespace {

constexpr int RATE = 44100;
constexpr int SILENCE = 33;   // -60 dBFS in 16-bit samples

double db(double v) { return 20 * std::log10(std::max(v, 1e-9)); }

void sleepFor(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Measure {
  int64_t startFrames = -1;   // -1: the start could not be pinned down
  double rms = 0, loudest = 0, peak = 0, offset = 0;
  int64_t frames = 0;
};

// Plays a sound once from silence and measures what the mixer sent out.
// Returns false when a mix ran during the play call (the run is repeated).
bool playOnce(int handle, double maxSeconds, Measure& m) {
  kitTestCaptureMix(true);
  sleepFor(30);   // a few mixes of silence first
  if (playSound(handle, PLAY_BACK) != 0) return false;
  const int64_t mark = kitTestLastPlayMixFrame();
  if (mark < 0) return false;
  auto t0 = std::chrono::steady_clock::now();
  while (kitTestActiveVoices(handle) > 0 &&
         std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(maxSeconds))
    sleepFor(5);
  stopSound(handle);
  sleepFor(60);   // the last mixes reach the capture
  std::vector<int16_t> out = kitTestCapturedMix();
  kitTestCaptureMix(false);
  const int64_t frames = static_cast<int64_t>(out.size()) / 2;
  int64_t first = mark;
  while (first < frames && std::abs(out[2 * first]) < SILENCE && std::abs(out[2 * first + 1]) < SILENCE) ++first;
  if (first >= frames) return false;
  m.startFrames = first - mark;
  // The sound itself: from its start to its last audible sample.
  int64_t last = frames - 1;
  while (last > first && std::abs(out[2 * last]) < SILENCE && std::abs(out[2 * last + 1]) < SILENCE) --last;
  if (maxSeconds < 60) last = std::min(last, mark + static_cast<int64_t>(maxSeconds * RATE));
  double sum = 0, mean = 0, peak = 0;
  for (int64_t i = mark; i <= last; ++i)
    for (int c = 0; c < 2; ++c) {
      const double x = out[2 * i + c] / 32768.0;
      sum += x * x;
      mean += x;
      peak = std::max(peak, std::fabs(x));
    }
  const double n = 2.0 * static_cast<double>(last - mark + 1);
  m.rms = std::sqrt(sum / n);
  m.offset = mean / n;
  m.peak = peak;
  m.frames = last - mark + 1;
  const int64_t window = RATE / 20;
  double loudest = 0;
  for (int64_t i = mark; i <= last; i += RATE / 100) {
    const int64_t end = std::min(last + 1, i + window);
    if (end - i < window && i > mark) break;
    double w = 0;
    for (int64_t k = i; k < end; ++k) w += (out[2 * k] / 32768.0) * (out[2 * k] / 32768.0) + (out[2 * k + 1] / 32768.0) * (out[2 * k + 1] / 32768.0);
    loudest = std::max(loudest, std::sqrt(w / (2.0 * static_cast<double>(end - i))));
  }
  m.loudest = loudest;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const char* folder = argc > 2 ? argv[2] : POMPORO_BINARY_DIR "/bin";
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  kitTestSetRunMode(KitRunMode::Offscreen);
  if (kitInit() != 0 || chdir(folder) != 0) {
    std::fprintf(stderr, "soundbench: the kit did not start in %s\n", folder);
    return 1;
  }
  setArchiveExtension("bin");
  setArchiveKey(GAME_ARCHIVE_KEY);
  setUseAsyncLoad(0);

  std::printf("%-18s %9s %9s %9s %9s %9s %8s\n", "sound", "start ms", "len ms", "rms dB", "loud50 dB", "peak dB",
              "offset");
  int slowStarts = 0;
  auto report = [&](const AssetEntry& e, bool music) {
    const int handle = loadSound(e.path, 3);
    if (handle < 0) {
      std::printf("%-18s does not load\n", e.path);
      ++slowStarts;
      return;
    }
    Measure worst;
    int64_t latest = -1;
    for (int r = 0, tries = 0; r < runs && tries < runs * 5; ++tries) {
      Measure m;
      if (!playOnce(handle, music ? 10.0 : 5.0, m)) continue;
      ++r;
      if (m.startFrames > latest) latest = m.startFrames;
      worst = m;
    }
    if (latest < 0) {
      std::printf("%-18s could not be measured\n", e.path);
      ++slowStarts;
      return;
    }
    const double startMs = latest * 1000.0 / RATE;
    if (startMs >= 5.0) ++slowStarts;
    const char* name = e.path;
    for (const char* p = e.path; *p; ++p)
      if (*p == '\\') name = p + 1;
    std::printf("%-18s %9.2f %9.0f %9.1f %9.1f %9.1f %8.4f\n", name, startMs, worst.frames * 1000.0 / RATE,
                db(worst.rms), db(worst.loudest), db(worst.peak), worst.offset);
  };
  for (int i = 0; i < EFFECT_COUNT; ++i) report(effectAssets[i], false);
  for (int i = 0; i < MUSIC_COUNT; ++i) report(musicAssets[i], true);
  kitEnd();
  std::printf("%s\n", slowStarts == 0 ? "every sound starts within 5 ms of its play call"
                                      : "some sounds start 5 ms or more after their play call");
  return slowStarts == 0 ? 0 : 1;
}
