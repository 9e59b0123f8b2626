// Checks of the built sounds and music, decoded with sox as a listener's
// player would: no clipping, effects at comparable loudness, sound where
// sound is expected, the right lengths, and loops that close without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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
    // The sound starts at once (an MP3 adds about 25 ms of encoder delay).
    size_t first = 0;
    while (first < s.size() && std::fabs(s[first]) < 0.01f) ++first;
    EXPECT_LT(first, static_cast<size_t>(RATE * 0.06)) << e << " starts late";
    EXPECT_LT(s.size(), static_cast<size_t>(RATE * 3)) << e << " is too long for an effect";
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

TEST(Music, LoopsCloseWithoutASeam) {
  for (const Track& t : tracks) {
    if (!t.loops) continue;
    // The rendered piece, before encoding: its last sample leads into its first.
    auto wav = decode(wavDir + t.name + ".wav");
    ASSERT_GT(wav.size(), static_cast<size_t>(10 * RATE)) << t.name;
    float step = typicalStep(wav, 0, wav.size());
    EXPECT_LE(std::fabs(wav.back() - wav.front()), step) << t.name << ": the rendered loop clicks";
    double endLevel = db(rms(wav, wav.size() - RATE / 2, RATE / 2)), startLevel = db(rms(wav, 0, RATE / 2));
    EXPECT_NEAR(endLevel, startLevel, 3.0) << t.name << ": the level jumps at the loop point";

    // The MP3 keeps the piece whole: after the encoder's delay it matches
    // the rendered piece at both ends (sox's decoder stops a little short of
    // the very end, so the check ends where its output does).
    auto mp3 = decode(dataDir + "Bgm/" + t.name + ".mp3");
    ASSERT_GT(mp3.size(), wav.size() / 2) << t.name;
    size_t bestLag = 0;
    double best = -1e30;
    for (size_t lag = 0; lag < 4000; ++lag) {
      double c = 0;
      for (size_t k = 0; k < RATE / 4; k += 3) c += mp3[lag + k] * wav[k];
      if (c > best) { best = c; bestLag = lag; }
    }
    auto mismatch = [&](size_t from, size_t count) {
      double sig = 0, diff = 0;
      for (size_t k = from; k < from + count; ++k) {
        sig += wav[k] * wav[k];
        diff += (mp3[bestLag + k] - wav[k]) * (mp3[bestLag + k] - wav[k]);
      }
      return diff / std::max(sig, 1e-9);
    };
    EXPECT_LT(mismatch(0, RATE / 10), 0.1) << t.name << ": the start of the loop is lost";
    size_t available = std::min(wav.size(), mp3.size() - bestLag);
    ASSERT_GT(available, wav.size() - RATE / 20) << t.name << ": the end of the loop is missing";
    EXPECT_LT(mismatch(available - RATE / 10, RATE / 10), 0.1) << t.name << ": the end of the loop is lost";
    // A gapless player (the game's decoder) trims the encoder's delay and
    // padding by the LAME tag: they must add up to exactly the piece.
    std::string bytes;
    {
      FILE* f = fopen((dataDir + "Bgm/" + t.name + ".mp3").c_str(), "rb");
      ASSERT_TRUE(f);
      char buf[1024];
      size_t n = fread(buf, 1, sizeof buf, f);
      fclose(f);
      bytes.assign(buf, n);
    }
    size_t info = bytes.find("Info");
    if (info == std::string::npos) info = bytes.find("Xing");
    ASSERT_NE(info, std::string::npos) << t.name << ": no gapless tag";
    auto u8 = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    unsigned flags = (u8(info + 4) << 24) | (u8(info + 5) << 16) | (u8(info + 6) << 8) | u8(info + 7);
    ASSERT_TRUE(flags & 1) << t.name << ": the tag has no frame count";
    unsigned frames = (u8(info + 8) << 24) | (u8(info + 9) << 16) | (u8(info + 10) << 8) | u8(info + 11);
    size_t lame = bytes.find("LAME", info);
    ASSERT_NE(lame, std::string::npos) << t.name;
    unsigned delay = (u8(lame + 21) << 4) | (u8(lame + 22) >> 4);
    unsigned padding = ((u8(lame + 22) & 0xf) << 8) | u8(lame + 23);
    EXPECT_EQ(static_cast<size_t>(frames) * 1152 - delay - padding, wav.size()) << t.name;
  }
}

}  // namespace
