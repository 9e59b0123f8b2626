// Sound on the dummy audio driver (real mixing, no sound card), in the
// logic-only mode and with no audio device at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/kit.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"
#include "platform_io/io_support.h"

namespace {

void sleepFor(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class SoundTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    writeFile(dir.file("long.wav"), makeWave(22050, 3.0));
    writeFile(dir.file("short.wav"), makeWave(44100, 0.1));
  }
  void TearDown() override {
    kitEnd();
    kitTestResetIo();
  }
  void start(KitRunMode mode) {
    kitTestSetRunMode(mode);
    ASSERT_EQ(kitInit(), 0);
  }
  std::string mp3() const { return std::string(POMPORO_SOURCE_DIR) + "/tests/platform_io/tone.mp3"; }
  ScratchDir dir;
};

TEST_F(SoundTest, WaveAndMp3LoadAndPlay) {
  start(KitRunMode::Offscreen);
  for (const std::string& path : {dir.file("long.wav"), mp3()}) {
    SCOPED_TRACE(path);
    const int s = loadSound(path.c_str(), 3);
    ASSERT_NE(s, -1);
    EXPECT_EQ(getHandleLoadState(s), LOAD_STATE_READY);
    EXPECT_EQ(isSoundPlaying(s), 0);
    EXPECT_EQ(playSound(s, PLAY_LOOP), 0);
    EXPECT_EQ(isSoundPlaying(s), 1);
    stopSound(s);
    EXPECT_EQ(isSoundPlaying(s), 0);
  }
}

TEST_F(SoundTest, MissingOrCorruptFilesFailTheLoad) {
  const std::vector<uint8_t> wave = makeWave(22050, 0.5);
  std::vector<uint8_t> unknownCodec = wave;
  unknownCodec[20] = 0x34;   // format tag no decoder knows
  unknownCodec[21] = 0x12;
  writeFile(dir.file("text.mp3"), std::string("this is not a sound, only some text\n"));
  writeFile(dir.file("empty.wav"), std::string());
  writeFile(dir.file("cut.wav"), std::vector<uint8_t>(wave.begin(), wave.begin() + 30));
  writeFile(dir.file("codec.wav"), unknownCodec);
  writeFile(dir.file("truncated.wav"), std::vector<uint8_t>(wave.begin(), wave.begin() + 144));   // samples cut off
  std::vector<uint8_t> slowRate = wave;
  slowRate[24] = 2;   // 2 Hz: a few bytes would resample into a huge sound
  slowRate[25] = slowRate[26] = slowRate[27] = 0;
  writeFile(dir.file("rate.wav"), slowRate);
  const char* bad[] = {"missing.mp3", "text.mp3", "empty.wav", "cut.wav", "codec.wav", "truncated.wav", "rate.wav"};

  for (KitRunMode mode : {KitRunMode::Offscreen, KitRunMode::Logic}) {
    start(mode);
    for (const char* name : bad) {
      SCOPED_TRACE(name);
      EXPECT_EQ(loadSound(dir.file(name).c_str(), 3), -1);
    }
    // Loaded in the background, the handle comes at once and its state fails.
    setUseAsyncLoad(1);
    std::vector<int> handles;
    for (const char* name : bad) handles.push_back(loadSound(dir.file(name).c_str(), 3));
    const int good = loadSound(dir.file("short.wav").c_str(), 3);
    setUseAsyncLoad(0);
    for (int i = 0; i < 500 && getAsyncLoadCount() > 0; ++i) sleepFor(10);
    ASSERT_EQ(getAsyncLoadCount(), 0);
    for (size_t i = 0; i < handles.size(); ++i) {
      SCOPED_TRACE(bad[i]);
      ASSERT_NE(handles[i], -1);
      EXPECT_EQ(getHandleLoadState(handles[i]), LOAD_STATE_FAILED);
      EXPECT_EQ(playSound(handles[i], PLAY_BACK), -1);
    }
    EXPECT_EQ(getHandleLoadState(good), LOAD_STATE_READY);
    EXPECT_EQ(playSound(good, PLAY_BACK), 0);
    kitEnd();
  }
}

TEST_F(SoundTest, ThreeVoicesAtOnceAndAFourthStealsTheOldest) {
  start(KitRunMode::Offscreen);
  const int s = loadSound(dir.file("long.wav").c_str(), 3);
  ASSERT_NE(s, -1);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(playSound(s, PLAY_LOOP), 0);
    EXPECT_EQ(kitTestActiveVoices(s), i);
  }
  EXPECT_EQ(playSound(s, PLAY_LOOP), 0) << "a fourth play is not refused";
  EXPECT_EQ(kitTestActiveVoices(s), 3);
  EXPECT_EQ(kitTestPlayedSounds().size(), 4u);
  stopSound(s);
  EXPECT_EQ(kitTestActiveVoices(s), 0);

  // Which voice gives way shows in time: a 0.6 s sound played at 0 ms and
  // three times at 300 ms. At 750 ms the first play would have ended by
  // itself, so three voices still sound only if the fourth replaced it.
  writeFile(dir.file("mid.wav"), makeWave(22050, 0.6));
  const int m = loadSound(dir.file("mid.wav").c_str(), 3);
  ASSERT_NE(m, -1);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(playSound(m, PLAY_BACK), 0);
  sleepFor(300);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(playSound(m, PLAY_BACK), 0);
  std::this_thread::sleep_until(t0 + std::chrono::milliseconds(750));
  EXPECT_EQ(kitTestActiveVoices(m), 3);
  for (int i = 0; i < 300 && isSoundPlaying(m); ++i) sleepFor(10);
  EXPECT_EQ(kitTestActiveVoices(m), 0);
}

TEST_F(SoundTest, VolumeIsKeptAndClamped) {
  start(KitRunMode::Offscreen);
  const int s = loadSound(dir.file("short.wav").c_str(), 3);
  ASSERT_NE(s, -1);
  EXPECT_EQ(kitTestSoundVolume(s), 255) << "the file's own level by default";
  const int cases[][2] = {{200, 200}, {0, 0}, {300, 255}, {-20, 0}, {50, 50}};
  for (const auto& c : cases) {
    setSoundVolume(s, c[0]);
    EXPECT_EQ(kitTestSoundVolume(s), c[1]) << c[0];
  }
  ASSERT_EQ(playSound(s, PLAY_LOOP), 0);
  setSoundVolume(s, 200);
  EXPECT_EQ(kitTestSoundVolume(s), 200);
  EXPECT_EQ(kitTestSoundVolume(12345), -1);
  EXPECT_EQ(isSoundPlaying(12345), -1);
  EXPECT_EQ(playSound(-1, PLAY_BACK), -1);
}

TEST_F(SoundTest, OneShotEndsByItselfOnTheMixer) {
  start(KitRunMode::Offscreen);
  const int s = loadSound(dir.file("short.wav").c_str(), 3);
  ASSERT_EQ(playSound(s, PLAY_BACK), 0);
  EXPECT_EQ(isSoundPlaying(s), 1);
  for (int i = 0; i < 200 && isSoundPlaying(s); ++i) sleepFor(10);
  EXPECT_EQ(isSoundPlaying(s), 0);
  // Played again, it starts from the beginning rather than staying finished.
  ASSERT_EQ(playSound(s, PLAY_BACK), 0);
  EXPECT_EQ(isSoundPlaying(s), 1);
}

TEST_F(SoundTest, LogicModeOpensNoDeviceButCountsPlays) {
  std::string err = stderrOf([&] { start(KitRunMode::Logic); });
  EXPECT_EQ(err, "");
  const int s = loadSound(mp3().c_str(), 3);
  ASSERT_NE(s, -1);
  EXPECT_EQ(playSound(s, PLAY_BACK), 0);
  EXPECT_EQ(isSoundPlaying(s), 0) << "a one-shot is over at once";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(playSound(s, PLAY_LOOP), 0);
  EXPECT_EQ(kitTestActiveVoices(s), 3);
  EXPECT_EQ(isSoundPlaying(s), 1) << "a loop sounds until stopped";
  stopSound(s);
  EXPECT_EQ(isSoundPlaying(s), 0);
  const auto played = kitTestPlayedSounds();
  ASSERT_EQ(played.size(), 5u);
  EXPECT_EQ(played[0].sound, s);
  EXPECT_EQ(played[0].playType, PLAY_BACK);
  EXPECT_EQ(played[4].playType, PLAY_LOOP);
  kitTestClearPlayedSounds();
  EXPECT_TRUE(kitTestPlayedSounds().empty());
}

TEST_F(SoundTest, NoAudioDeviceRunsSilentAfterOneLine) {
  // No such driver, and ALSA with no such device (ALSA's own library would
  // print several lines of its own).
  const struct { const char* driver; const char* device; } cases[] = {
      {"no-such-driver", nullptr},
      {"alsa", "pomporo-no-such-device"},
  };
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  const std::string previous = saved ? saved : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    if (c.device) setenv("AUDIODEV", c.device, 1);
    std::string err = stderrOf([&] { start(KitRunMode::Offscreen); });
    setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    unsetenv("AUDIODEV");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("audio"), std::string::npos) << err;

    const int s = loadSound(dir.file("long.wav").c_str(), 3);
    ASSERT_NE(s, -1);
    EXPECT_EQ(loadSound(dir.file("missing.wav").c_str(), 3), -1);
    EXPECT_EQ(playSound(s, PLAY_LOOP), 0);
    EXPECT_EQ(isSoundPlaying(s), 1);
    EXPECT_EQ(kitTestPlayedSounds().size(), 1u);
    kitEnd();
    kitTestResetIo();
  }
}

// The MP3s in mp3/ are sine tones made with sox and lame:
//   stereo_tagged.mp3        0.5 s, 44.1 kHz stereo, 128 kbit/s, with lame's length tag
//   stereo_320_untagged.mp3  0.1 s, 44.1 kHz stereo, 320 kbit/s, no tag (lame -t)
//   stereo_32_untagged.mp3   0.5 s, 44.1 kHz stereo, 32 kbit/s, no tag
//   mono_22k_untagged.mp3    0.25 s, 22.05 kHz mono, 32 kbit/s, no tag
std::vector<uint8_t> mp3Fixture(const char* name) {
  std::ifstream in(std::string(POMPORO_SOURCE_DIR) + "/tests/platform_io/mp3/" + name, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

std::vector<uint8_t> decoded(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> pcm;
  EXPECT_TRUE(kitDecodeSound(file.data(), static_cast<int64_t>(file.size()), true, &pcm));
  return pcm;
}

std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Two files played back to back: the first part's samples exactly, then as
// many as the second decodes to on its own (its first frame blends with the
// end of the first file, so its samples differ a little).
void expectBackToBack(const std::vector<uint8_t>& both, const std::vector<uint8_t>& first,
                      const std::vector<uint8_t>& second) {
  EXPECT_EQ(both.size(), first.size() + second.size());
  EXPECT_TRUE(both.size() >= first.size() && std::equal(first.begin(), first.end(), both.begin()));
}

TEST(Mp3DecodeTest, TheWholeStreamWhateverLengthItAnnounces) {
  const std::vector<uint8_t> tagged = mp3Fixture("stereo_tagged.mp3");
  const std::vector<uint8_t> fast = mp3Fixture("stereo_320_untagged.mp3");
  const std::vector<uint8_t> slow = mp3Fixture("stereo_32_untagged.mp3");
  const std::vector<uint8_t> mono = mp3Fixture("mono_22k_untagged.mp3");

  // The tag's length is exact: the tone's own 0.5 s, 4 bytes a frame.
  const std::vector<uint8_t> full = decoded(tagged);
  EXPECT_EQ(full.size(), 22050u * 4);

  // Cut in half, the file still announces 0.5 s: what is there comes out,
  // and nothing after it.
  const std::vector<uint8_t> cut = decoded(std::vector<uint8_t>(tagged.begin(), tagged.begin() + tagged.size() / 2));
  EXPECT_GT(cut.size(), full.size() / 4);
  EXPECT_LT(cut.size(), full.size() * 3 / 4);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), full.begin()));

  // Without a tag the length is guessed from the first frame's bit rate: a
  // 320 kbit/s start to a 32 kbit/s stream announces a fraction of it.
  const std::vector<uint8_t> fastPcm = decoded(fast), slowPcm = decoded(slow);
  expectBackToBack(decoded(joined(fast, slow)), fastPcm, slowPcm);

  // The format changes in the middle: the stereo part goes in as it is,
  // the mono 22.05 kHz part through the converter, and none of either is lost.
  const std::vector<uint8_t> monoPcm = decoded(mono);
  EXPECT_EQ(monoPcm.size() % 4, 0u);
  expectBackToBack(decoded(joined(slow, mono)), slowPcm, monoPcm);
}

}  // namespace

namespace {

// The mixed output from the start of the last voice on, once `frames` frames
// of it are there; empty when the start is unknown (a mix ran during the
// play call).
std::vector<int16_t> mixFromLastPlay(size_t frames) {
  const int64_t start = kitTestLastPlayMixFrame();
  if (start < 0) return {};
  std::vector<int16_t> mix;
  for (int i = 0; i < 1000; ++i) {
    mix = kitTestCapturedMix();
    if (mix.size() >= (static_cast<size_t>(start) + frames) * 2) break;
    sleepFor(10);
  }
  if (mix.size() < (static_cast<size_t>(start) + frames) * 2) return {};
  return std::vector<int16_t>(mix.begin() + start * 2, mix.begin() + (start + static_cast<int64_t>(frames)) * 2);
}

std::vector<int16_t> samplesOf(const std::vector<uint8_t>& pcm) {
  std::vector<int16_t> out(pcm.size() / 2);
  std::memcpy(out.data(), pcm.data(), out.size() * 2);
  return out;
}

// Music is decoded while it plays; what the mixer puts out must be what the
// whole decode would have given, through the loop's seam and to a one-shot's
// end, and the voice must end when the decoded samples would.
TEST_F(SoundTest, AStreamedMp3SoundsAsItsWholeDecodeLoopedAndOnce) {
  start(KitRunMode::Offscreen);
  const std::string path = std::string(POMPORO_SOURCE_DIR) + "/tests/platform_io/mp3/stereo_tagged.mp3";
  const std::vector<int16_t> whole = samplesOf(decoded(mp3Fixture("stereo_tagged.mp3")));
  ASSERT_EQ(whole.size(), 22050u * 2);
  const size_t length = whole.size() / 2;

  // A file under the threshold stays decoded whole.
  EXPECT_FALSE(kitTestSoundStreamed(loadSound(path.c_str(), 1)));

  kitTestSetStreamMinBytes(0);
  const int s = loadSound(path.c_str(), 1);
  ASSERT_TRUE(kitTestSoundStreamed(s));

  std::vector<int16_t> looped;
  for (int attempt = 0; attempt < 5 && looped.empty(); ++attempt) {
    kitTestCaptureMix(true);
    ASSERT_EQ(playSound(s, PLAY_LOOP), 0);
    looped = mixFromLastPlay(length * 5 / 2);
    stopSound(s);
  }
  ASSERT_EQ(looped.size(), length * 5);
  for (size_t i = 0; i < looped.size(); ++i)
    ASSERT_EQ(looped[i], whole[i % whole.size()]) << "sample " << i << " (loop " << i / whole.size() << ")";

  std::vector<int16_t> once;
  for (int attempt = 0; attempt < 5 && once.empty(); ++attempt) {
    kitTestCaptureMix(true);
    ASSERT_EQ(playSound(s, PLAY_BACK), 0);
    EXPECT_EQ(isSoundPlaying(s), 1);
    once = mixFromLastPlay(length + 4410);
  }
  ASSERT_EQ(once.size(), (length + 4410) * 2);
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), once.begin()));
  EXPECT_TRUE(std::all_of(once.begin() + static_cast<long>(whole.size()), once.end(), [](int16_t v) { return v == 0; }));
  EXPECT_EQ(isSoundPlaying(s), 0);
  kitTestCaptureMix(false);
}

}  // namespace
