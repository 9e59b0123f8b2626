// Shared pieces of pomporo-golden: digests, files, PNG reading and the
// scripted whole runs of the game.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace golden {

std::string hex(uint64_t h);
uint64_t fnv(const void* data, size_t n, uint64_t h = 14695981039346656037ULL);
std::string readFile(const std::string& path, bool* ok);
void writeFile(const std::string& path, const std::string& bytes);
// The folder of this program (the build's bin folder).
std::string binDir();
// An empty scratch folder of this process.
std::string scratchDir(const std::string& name);
// RGBA pixels of a PNG file.
bool decodePng(const std::string& path, std::vector<uint8_t>& rgba);

// What a scripted run does, frame by frame. Times are flips after an
// anchor: anchor 0 is the title's first frame after start-up, anchor k the
// frame in which the k-th music after the title's first one is first heard
// (a music is a sound started looping). An action at time t is taken at the
// end of that flip, so the next frame sees it.
struct Script {
  struct Act {
    int anchor, at;
    enum Kind { Keys, Type, Confirm } kind;
    std::string arg;
  };
  std::vector<Act> acts;
  // Holds exactly these keys ("up z", "-" for none; names as in key files,
  // plus "escape").
  void keys(int anchor, int at, const std::string& names) { acts.push_back({anchor, at, Act::Keys, names}); }
  // Holds a key for two frames.
  void press(int anchor, int at, const std::string& name) {
    keys(anchor, at, name);
    keys(anchor, at + 2, "-");
  }
  void type(int anchor, int at, const std::string& text) { acts.push_back({anchor, at, Act::Type, text}); }
  void confirm(int anchor, int at) { acts.push_back({anchor, at, Act::Confirm, ""}); }
};

// The digests of a run, in the order they were made, and what a check
// needs to draw the pictures that differ.
struct Results {
  std::vector<std::pair<std::string, std::string>> items;
  std::string picturesDir;   // when set, every hashed picture is also kept as PNG
  void add(const std::string& name, const std::string& value) { items.emplace_back(name, value); }

  // Only the runs whose names start with one of these (all when empty).
  std::vector<std::string> only;
  bool wants(const std::string& run) const;

  // When checking: the recorded digests.
  const std::map<std::string, std::string>* expected = nullptr;
  std::string expectedOf(const std::string& name) const;
  // Where the pictures of differing digests go, and the lines that describe
  // them, by digest name.
  std::string failuresDir;
  std::map<std::string, std::string> notes;
  int picturesLeft = 30;     // differing pictures still to draw; the rest are only named
  // A build that gave the recorded digests: a build tree, or the copy of one
  // that the last passing check kept (bin/, content/Data/Stage/, golden/).
  std::string referenceDir;
  // Pictures kept in the repository by digest (tests/golden/pictures).
  std::string keptDir;
  // The log of every whole run of the game, by run name.
  std::map<std::string, std::string> gameLogs;

  // For "frames": the game's pictures at these flips (after the title) are
  // saved as framesDir/<flip>.png.
  std::string framesDir;
  std::vector<int> framesWanted;
};

// Digests of the frames of a game log, 300 flips a chunk (-1: before the title).
std::map<int, std::string> pictureChunks(const std::string& log);
// The picture digests of a game log by flip.
std::map<int, std::string> framePictures(const std::string& log);
// Draws the pictures of the game run's chunks that differ from the recorded
// ones.
void explainGamePictures(Results& r, const std::string& name, const std::vector<int>& chunks);

// Runs the game in a child process in a fresh folder with Data.bin and the
// given save files, answering the file dialogs in order ("" cancels), and
// adds the digests of its sampled pictures, its sounds, its frame count and
// the save files it leaves.
void runGameScript(Results& r, const std::string& name, const Script& script,
                   const std::vector<std::pair<std::string, std::string>>& saves,
                   const std::vector<std::string>& dialogAnswers);

}  // namespace golden
