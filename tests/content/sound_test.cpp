// Checks of the built sounds and music: decoded with sox as a listener's
// player would (no clipping, effects at comparable loudness, sound where
// sound is expected, the right lengths), and with the game's own decoder,
// which must start every effect at once, carry no offset, and close every
// loop without a seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/kit_io.h"

namespace {

const std::string dataDir = std::string(POMPORO_BINARY_DIR) + "/content/Data/";
const std::string wavDir = std::string(POMPORO_BINARY_DIR) + "/content/wav/";
constexpr int RATE = 44100;

// Decodes any file sox reads to mono floats at 44100 Hz.
std::vector<float> decode(const std::string& path) {
  std::string cmd = "sox -V1 '" + path + "' -t raw -e signed-integer -b 16 -c 1 -r 44100 - 2>/dev/null";
  std::vector<float> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  int16_t buf[4096];
  size_t n;
  while ((n = fread(buf, 2, 4096, p)) > 0)
    for (size_t i = 0; i < n; ++i) out.push_back(buf[i] / 32768.0f);
  pclose(p);
  return out;
}

// Decodes a file as the game does (gapless MP3, WAV), to interleaved
// stereo floats at 44100 Hz.
std::vector<float> decodeAsTheGame(const std::string& path) {
  std::vector<float> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  std::vector<uint8_t> pcm;
  if (!kitDecodeSound(bytes.data(), static_cast<int64_t>(bytes.size()), true, &pcm)) return out;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) out.push_back(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8)) / 32768.0f);
  return out;
}

std::vector<float> channel(const std::vector<float>& stereo, int c) {
  std::vector<float> out;
  for (size_t i = c; i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

double mean(const std::vector<float>& s) {
  double sum = 0;
  for (float x : s) sum += x;
  return s.empty() ? 0 : sum / s.size();
}

double db(double v) { return 20 * std::log10(std::max(v, 1e-9)); }

// Loudest RMS over 50 ms windows (stepped by 10 ms).
double loudestRms(const std::vector<float>& s) {
  const size_t w = RATE / 20;
  double best = 0;
  for (size_t i = 0; i < s.size(); i += RATE / 100) {
    size_t n = std::min(w, s.size() - i);
    if (i > 0 && n < w) break;
    double sum = 0;
    for (size_t k = 0; k < n; ++k) sum += s[i + k] * s[i + k];
    best = std::max(best, std::sqrt(sum / n));
  }
  return best;
}

double rms(const std::vector<float>& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t k = 0; k < count; ++k) sum += s[from + k] * s[from + k];
  return std::sqrt(sum / count);
}

// A clipped file holds samples at full scale, usually several in a row.
void expectNoClipping(const std::vector<float>& s, const std::string& name) {
  int run = 0, longest = 0;
  float peak = 0;
  for (float x : s) {
    peak = std::max(peak, std::fabs(x));
    run = std::fabs(x) >= 0.995f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LT(peak, 0.999f) << name;
  EXPECT_LT(longest, 2) << name;
}

const char* const effects[] = {"Select1.mp3", "Select2.mp3", "Eat.mp3",      "Jump.mp3",
                               "Switch.mp3",  "Switchcount.mp3", "Key1.wav", "Key2.wav",
                               "Gameover.mp3", "Fall.wav",   "Timeout.wav",  "Stageclear.mp3"};

TEST(Sound, EffectsAreUnclippedAudibleAndWithinSixDecibelsOfEachOther) {
  double quietest = 1e9, loudest = -1e9;
  std::string quietName, loudName;
  for (const char* e : effects) {
    auto s = decode(dataDir + "Sound/" + e);
    ASSERT_GT(s.size(), static_cast<size_t>(RATE / 50)) << e << " did not decode";
    expectNoClipping(s, e);
    double level = db(loudestRms(s));
    EXPECT_GT(level, -30) << e << " is nearly silent";
    EXPECT_LT(s.size(), static_cast<size_t>(RATE * 3)) << e << " is too long for an effect";
    // Through the game's decoder the sound is heard at once (the encoder's
    // delay is cut), and it carries no offset.
    auto game = channel(decodeAsTheGame(dataDir + "Sound/" + e), 0);
    ASSERT_GT(game.size(), static_cast<size_t>(RATE / 50)) << e << " does not decode in the game";
    size_t first = 0;
    while (first < game.size() && std::fabs(game[first]) < 0.01f) ++first;
    EXPECT_LT(first, static_cast<size_t>(RATE * 0.005)) << e << " starts " << first << " samples late";
    EXPECT_LT(std::fabs(mean(game)), 0.002) << e << " has an offset";
    if (level < quietest) { quietest = level; quietName = e; }
    if (level > loudest) { loudest = level; loudName = e; }
  }
  EXPECT_LE(loudest - quietest, 6.0) << loudName << " at " << loudest << " dB, " << quietName << " at " << quietest << " dB";
}

TEST(Sound, WavEffectsArePlainPcm) {
  for (const char* e : effects) {
    std::string name = e;
    if (name.substr(name.size() - 4) != ".wav") continue;
    FILE* f = fopen((dataDir + "Sound/" + name).c_str(), "rb");
    ASSERT_TRUE(f) << name;
    unsigned char h[44];
    ASSERT_EQ(fread(h, 1, 44, f), 44u) << name;
    fclose(f);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "RIFF") << name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 8), 4), "WAVE") << name;
    EXPECT_EQ(h[20] | (h[21] << 8), 1) << name << ": not PCM";
    EXPECT_EQ(h[34] | (h[35] << 8), 16) << name << ": not 16-bit";
    EXPECT_EQ(h[24] | (h[25] << 8) | (h[26] << 16), RATE) << name;
  }
}

struct Track { const char* name; double minSeconds, maxSeconds; bool loops; };
const Track tracks[] = {{"Title", 60, 75, true}, {"Gamemain", 90, 110, true}, {"Staffcredit", 77, 85, false}};

TEST(Music, LengthsLevelsAndNoSilentStretch) {
  for (const Track& t : tracks) {
    auto s = decode(dataDir + "Bgm/" + t.name + ".mp3");
    ASSERT_GT(s.size(), static_cast<size_t>(RATE)) << t.name;
    double seconds = static_cast<double>(s.size()) / RATE;
    EXPECT_GE(seconds, t.minSeconds) << t.name;
    EXPECT_LE(seconds, t.maxSeconds) << t.name;
    expectNoClipping(s, t.name);
    // No second of the piece is silent; a closing piece may ring out over
    // its last three seconds.
    size_t end = s.size() - (t.loops ? 0 : 3 * RATE);
    for (size_t i = RATE / 10; i + RATE <= end; i += RATE / 2)
      ASSERT_GT(db(rms(s, i, RATE)), -40) << t.name << " goes quiet at " << i / double(RATE) << " s";
  }
}

// The largest step between neighbouring samples that the music itself takes
// (its 99.9th percentile), the scale against which a seam is judged.
float typicalStep(const std::vector<float>& s, size_t from, size_t to) {
  std::vector<float> d;
  for (size_t i = from + 1; i < to; ++i) d.push_back(std::fabs(s[i] - s[i - 1]));
  std::nth_element(d.begin(), d.begin() + d.size() * 999 / 1000, d.end());
  return d[d.size() * 999 / 1000];
}

TEST(Music, LoopsCloseWithoutASeamThroughTheGamesDecoder) {
  for (const Track& t : tracks) {
    if (!t.loops) continue;
    SCOPED_TRACE(t.name);
    // The rendered piece: its last sample leads into its first.
    auto wav = decodeAsTheGame(wavDir + t.name + ".wav");
    ASSERT_GT(wav.size(), static_cast<size_t>(20 * RATE)) << t.name;
    // The game's decoder gives back exactly the piece: no encoder delay in
    // front, no padding behind, so the loop point is the piece's own.
    auto game = decodeAsTheGame(dataDir + "Bgm/" + t.name + ".mp3");
    ASSERT_EQ(game.size(), wav.size()) << t.name << ": the decoded loop is not the rendered one";
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE(c == 0 ? "left" : "right");
      auto rendered = channel(wav, c), s = channel(game, c);
      EXPECT_LT(std::fabs(mean(s)), 0.002) << "offset";
      // Both ends match the rendered piece sample for sample (within the
      // coding noise), so nothing was shifted.
      auto mismatch = [&](size_t from, size_t count) {
        double sig = 0, diff = 0;
        for (size_t k = from; k < from + count; ++k) {
          sig += rendered[k] * rendered[k];
          diff += (s[k] - rendered[k]) * (s[k] - rendered[k]);
        }
        return diff / std::max(sig, 1e-9);
      };
      EXPECT_LT(mismatch(0, RATE / 10), 0.05) << "the start of the loop";
      EXPECT_LT(mismatch(s.size() - RATE / 10, RATE / 10), 0.05) << "the end of the loop";
      // The last and the first 10 ms, played one after the other as the
      // looping voice plays them: the join takes no larger step, and bends
      // no harder, than the music does anywhere around it.
      const size_t w = RATE / 100;
      std::vector<float> join(s.end() - w, s.end());
      join.insert(join.end(), s.begin(), s.begin() + w);
      float step = 0, bend = 0;
      for (size_t i = 1; i + 1 < join.size(); ++i) {
        if (i == w - 1 || i == w) continue;   // the two points that span the join
        step = std::max(step, std::fabs(join[i + 1] - join[i]));
        bend = std::max(bend, std::fabs(join[i + 1] - 2 * join[i] + join[i - 1]));
      }
      EXPECT_LE(std::fabs(join[w] - join[w - 1]), step) << "a step at the loop point";
      EXPECT_LE(std::fabs(join[w] - 2 * join[w - 1] + join[w - 2]), bend) << "a kink before the loop point";
      EXPECT_LE(std::fabs(join[w + 1] - 2 * join[w] + join[w - 1]), bend) << "a kink after the loop point";
      // Neither side is silent: no gap of encoder delay or padding.
      EXPECT_GT(db(rms(join, 0, w)), -50) << "the end of the loop is silent";
      EXPECT_GT(db(rms(join, w, w)), -50) << "the start of the loop is silent";
    }
    // The rendered loop itself: no click and no jump in level.
    auto left = channel(wav, 0);
    EXPECT_LE(std::fabs(left.back() - left.front()), typicalStep(left, 0, left.size())) << "the rendered loop clicks";
    double endLevel = db(rms(left, left.size() - RATE / 2, RATE / 2)), startLevel = db(rms(left, 0, RATE / 2));
    EXPECT_NEAR(endLevel, startLevel, 3.0) << "the level jumps at the loop point";
  }
}

}  // namespace
