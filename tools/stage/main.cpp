// pomporo-stage: compiles plain-text stage sources into the game's stage
// files, turns stage files back into text, and summarises them.
//
//   pomporo-stage compile SRC -o OUT    OUT ending in .map or .pomst
//   pomporo-stage decompile FILE        text on standard output
//   pomporo-stage info FILE             a stage file or a source text
//   pomporo-stage solve FILE [-o KEYFILE] [-r REPLAY] [--seconds N] [--memory MB]
//                                       proves that a stage file can be cleared
//                                       within N seconds (60) of wall-clock time
//                                       and MB megabytes (256) of memory
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/user_file.h"
#include "solver.h"
#include "stage/stage_text.h"

namespace {

constexpr const char* USAGE =
    "usage: pomporo-stage compile SRC -o OUT   (OUT: .map built-in map, .pomst custom stage)\n"
    "       pomporo-stage decompile FILE\n"
    "       pomporo-stage info FILE\n"
    "       pomporo-stage solve FILE [-o KEYFILE] [-r REPLAY] [--seconds N] [--memory MB]\n"
    "       pomporo-stage --help | --version\n";

int usage() {
  std::fputs(USAGE, stderr);
  return 2;
}

// Reads a file named on the command line through the guarded reader (no
// pipe or device is waited on, nothing past `cap` is read); says why not.
bool readFile(const std::string& path, size_t cap, std::vector<uint8_t>& bytes) {
  const UserFileResult r = readUserFile(path, cap, bytes);
  if (!r.ok()) std::fprintf(stderr, "%s\n", userFileMessage(path, r, cap).c_str());
  return r.ok();
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool looksBinary(const std::vector<uint8_t>& b) {
  if (b.size() < 4) return false;
  std::string magic(b.begin(), b.begin() + 4);
  return magic == "MAP0" || magic == "PMP0";
}

// A stage file (either layout) or, for info, a source text.
bool loadStage(const std::string& path, bool allowSource, StageImage& stage, std::string* layout = nullptr) {
  std::vector<uint8_t> bytes;
  const bool named = endsWith(path, ".map") || endsWith(path, ".pomst");
  if (!readFile(path, named || !allowSource ? USER_FILE_STAGE_CAP : USER_FILE_TEXT_CAP, bytes)) return false;
  std::string error;
  // A .map or .pomst name, or a stage magic, means a stage file; anything
  // else given to info is read as a source text.
  bool stageName = named || looksBinary(bytes);
  if (allowSource && !stageName) {
    if (layout) *layout = "source text";
    if (parseStageSource(std::string(bytes.begin(), bytes.end()), path, stage, error)) return true;
  } else if (decodeStage(bytes, stage, error)) {
    if (layout) *layout = stage.custom ? "custom stage (.pomst)" : "built-in map (.map)";
    return true;
  } else {
    error = path + ": " + error;
  }
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

void printWarnings(const std::string& path, const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) std::fprintf(stderr, "%s: warning: %s\n", path.c_str(), w.c_str());
}

int compile(const std::string& src, const std::string& out) {
  bool custom = endsWith(out, ".pomst");
  if (!custom && !endsWith(out, ".map")) {
    std::fprintf(stderr, "%s: the output must end in .map (built-in map) or .pomst (custom stage)\n", out.c_str());
    return 1;
  }
  std::vector<uint8_t> text;
  if (!readFile(src, USER_FILE_TEXT_CAP, text)) return 1;
  StageImage stage;
  std::string error;
  if (!parseStageSource(std::string(text.begin(), text.end()), src, stage, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (!encodeStage(stage, custom, bytes, error)) {
    std::fprintf(stderr, "%s: %s\n", src.c_str(), error.c_str());
    return 1;
  }
  printWarnings(src, stageWarnings(stage));
  // Written beside the target and renamed over it, so a failed write never
  // leaves half a stage behind.
  std::string tmp = out + ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    o.flush();
    if (!o) {
      std::fprintf(stderr, "%s: cannot be written\n", out.c_str());
      std::remove(tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot be written\n", out.c_str());
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}

int decompile(const std::string& path) {
  StageImage stage;
  if (!loadStage(path, false, stage)) return 1;
  std::string text = writeStageSource(stage);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int info(const std::string& path) {
  StageImage stage;
  std::string layout;
  if (!loadStage(path, true, stage, &layout)) return 1;
  std::vector<std::string> warnings;
  std::string text = "file: " + path + "\nlayout: " + layout + "\n" + describeStage(stage, warnings);
  std::fwrite(text.data(), 1, text.size(), stdout);
  for (const std::string& w : warnings) std::printf("warning: %s\n", w.c_str());
  return 0;
}

// Searches for keys that clear the stage; exit 0 with the last line
// "cleared S" (seconds of play) and the key file written, else exit 1 with
// "not proven: ...".
// Writes `bytes` to `path` through a temporary file beside it.
bool writeWhole(const std::string& path, const void* bytes, size_t n) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(bytes, 1, n, f) == n;
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
    return false;
  }
  return true;
}

int solve(const std::string& path, const std::string& keyPath, const std::string& replayPath, double seconds,
          size_t memoryMb) {
  StageImage stage;
  if (!loadStage(path, false, stage)) return 1;
  const SolveResult r = solveStageFile(path, seconds, memoryMb);
  if (!r.cleared) {
    std::printf("not proven: %s (%d of %d cakes eaten, searched %.1f s)\n", r.why.c_str(), r.cakesEaten, r.cakes, r.searchSeconds);
    return 1;
  }
  if (!keyPath.empty()) {
    const std::string text = solveKeyFileText(r);
    if (!writeWhole(keyPath, text.data(), text.size())) return 1;
  }
  if (!replayPath.empty()) {
    if (r.replay.empty()) {
      std::fprintf(stderr, "%s: the run has too many changes for a replay\n", replayPath.c_str());
      return 1;
    }
    if (!writeWhole(replayPath, r.replay.data(), r.replay.size())) return 1;
  }
  std::printf("cleared in %.2f seconds of play (frame %d), found in %.1f s\n", r.playSeconds, r.clearFrame, r.searchSeconds);
  std::printf("cleared %.2f\n", r.playSeconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("pomporo-stage %s\n", POMPORO_VERSION);
    return 0;
  }
  if (args.size() == 4 && args[0] == "compile" && args[2] == "-o") return compile(args[1], args[3]);
  if (args.size() == 4 && args[0] == "compile" && args[1] == "-o") return compile(args[3], args[2]);
  if (args.size() == 2 && args[0] == "decompile") return decompile(args[1]);
  if (args.size() == 2 && args[0] == "info") return info(args[1]);
  if (args.size() >= 2 && args[0] == "solve") {
    std::string file, keys, replay;
    double seconds = 60, memory = SOLVE_MEMORY_MB;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "-o" && i + 1 < args.size()) keys = args[++i];
      else if (args[i] == "-r" && i + 1 < args.size()) replay = args[++i];
      else if (args[i] == "--seconds" && i + 1 < args.size()) seconds = std::atof(args[++i].c_str());
      else if (args[i] == "--memory" && i + 1 < args.size()) memory = std::atof(args[++i].c_str());
      else if (file.empty() && args[i][0] != '-') file = args[i];
      else return usage();
    }
    if (file.empty() || !(seconds > 0) || !(memory >= 1 && memory <= 1 << 20)) return usage();
    return solve(file, keys, replay, seconds, static_cast<size_t>(memory));
  }
  return usage();
}
