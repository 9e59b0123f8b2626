// pomporo-content-sound: renders a sound effect or a piece of music to WAV.
//
//   pomporo-content-sound sfx SOURCE.sfx OUT.wav     (mono, see sfx.cpp)
//   pomporo-content-sound song SOURCE.song OUT.wav   (stereo, see music.cpp)
//
// Both are 16-bit PCM at 44100 Hz; the build turns the ones the game wants
// as MP3 into MP3 with LAME.
#include <cstdio>
#include <string>
#include <vector>

#include "content_common.h"
#include "synth.h"

std::vector<float> renderEffect(const std::string& path);
std::vector<float> renderSong(const std::string& path);

int main(int argc, char** argv) {
  std::string cmd = argc == 4 ? argv[1] : "";
  if (cmd == "sfx") {
    writeBytes(argv[3], encodeWav(renderEffect(argv[2]), 1, SAMPLE_RATE));
    return 0;
  }
  if (cmd == "song") {
    writeBytes(argv[3], encodeWav(renderSong(argv[2]), 2, SAMPLE_RATE));
    return 0;
  }
  std::fprintf(stderr, "usage: pomporo-content-sound sfx|song SOURCE OUT.wav\n");
  return 2;
}
