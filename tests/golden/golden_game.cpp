// Whole runs of the game for pomporo-golden: the real program (runGame) in a
// child process, off-screen on the virtual clock, driven frame by frame from
// the kit's flip hook by a script of keys, typed text and file-dialog answers.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/app.h"
#include "golden.h"
#include "golden_report.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"

namespace fs = std::filesystem;

namespace golden {

// Hashes the "pic" lines of a run log in 300-flip chunks, chaining each line of a chunk in log
// order. For example, flip 612 goes to chunk 2. Every negative flip (the fade-in before the title)
// goes to chunk -1, because flip / 300 would truncate -5 to 0.
std::map<int, std::string> pictureChunks(const std::string& log) {
  std::istringstream in(log);
  std::string line;
  std::map<int, uint64_t> chunks;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string kind;
    int flip = 0;
    l >> kind >> flip;
    if (kind != "pic") continue;
    const std::string rest = line + "\n";
    const int chunk = flip < 0 ? -1 : flip / 300;
    // emplace leaves an existing entry alone, so the empty-input seed starts only the first line
    // of each chunk.
    auto it = chunks.emplace(chunk, fnv("", 0)).first;
    it->second = fnv(rest.data(), rest.size(), it->second);
  }
  std::map<int, std::string> out;
  for (const auto& [chunk, h] : chunks) out[chunk] = hex(h);
  return out;
}

// Maps each pictured flip to its hash text; a later line for the same flip replaces an earlier
// one, and lines that do not parse are skipped.
std::map<int, std::string> framePictures(const std::string& log) {
  std::istringstream in(log);
  std::string line;
  std::map<int, std::string> out;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string kind, hash;
    int flip = 0;
    if (l >> kind >> flip >> hash && kind == "pic") out[flip] = hash;
  }
  return out;
}

namespace {

int keyCode(const std::string& name) {
  static const std::map<std::string, int> codes = {
      {"left", KEY_LEFT}, {"right", KEY_RIGHT}, {"up", KEY_UP},   {"down", KEY_DOWN}, {"z", KEY_Z},
      {"x", KEY_X},       {"tab", KEY_TAB},     {"t", KEY_T},     {"r", KEY_R},       {"n", KEY_N},
      {"s", KEY_S},       {"enter", KEY_ENTER}, {"escape", KEY_ESCAPE}};
  auto it = codes.find(name);
  // An unknown name gives key code 0.
  return it == codes.end() ? 0 : it->second;
}

// The child's state while the game runs.
struct Child {
  // The flip hook is given only onFlip, so the run's state lives in this one global, which the
  // forked child fills in before runGame.
  const Script* script = nullptr;
  FILE* log = nullptr;
  std::string picturesDir;
  // Flip of the first sound event; every flip written to the log is relative to it.
  int titleFlip = -1;               // anchor 0
  // Anchor k is the flip of the k-th looping sound started after the title.
  std::vector<int> anchors;         // flips of anchors 1, 2, ...
  size_t soundsSeen = 0;
  // One flag per act, so each act fires at most once.
  std::vector<bool> done;
  bool drawing = true;
  int drawUntil = 0;                // frames after an action are all pictured
  int lastAct = 0;                  // flip of the last action taken
  std::vector<uint64_t> early;      // pictures before the title is known
  // Pictures to save as PNG, by flip after the title.
  std::string saveDir;
  std::vector<int> saveFlips;
  // Filled only when some wanted flip is negative.
  std::deque<std::vector<uint8_t>> earlyPixels;   // the last 32 pictures before the title, when saving
};
Child child;

void holdKeys(const std::string& names) {
  // Releasing everything first makes an act's list replace what was held; "-" holds nothing.
  kitTestReleaseAllKeys();
  std::istringstream in(names);
  std::string k;
  while (in >> k)
    if (k != "-") kitTestSetKey(keyCode(k), true);
}

bool saving(int r) {
  return std::find(child.saveFlips.begin(), child.saveFlips.end(), r) != child.saveFlips.end();
}

void savePixels(int r, const std::vector<uint8_t>& rgba) {
  Picture p;
  p.w = SCREEN_W;
  p.h = SCREEN_H;
  p.rgba = rgba;
  savePicture(child.saveDir + "/" + std::to_string(r) + ".png", p);
}

int anchorFlip(int anchor) {
  if (anchor == 0) return child.titleFlip;
  // Gives -1 while that anchor's sound has not started, so acts on a later anchor wait for it.
  return anchor - 1 < static_cast<int>(child.anchors.size()) ? child.anchors[size_t(anchor - 1)] : -1;
}

// Each flip first reads the sounds started since the last call, so that the title's flip is known
// before this frame's picture is logged; then it hashes the picture, then it takes the script's
// acts that fall due on this flip, and last it decides whether the next frame is drawn.
void onFlip(int flip) {
  Child& c = child;
  const auto sounds = kitTestPlayedSounds();
  for (; c.soundsSeen < sounds.size(); ++c.soundsSeen) {
    const KitSoundEvent& e = sounds[c.soundsSeen];
    // The first sound of any kind marks the title and is not counted as an anchor.
    if (c.titleFlip < 0) {
      c.titleFlip = flip;
      // The title's fade-in: the 32 frames before it.
      const int n = static_cast<int>(c.early.size());
      // Logs the last 32 early hashes with flips -32..-1; with 50 early frames, k runs from 18 to
      // 49.
      for (int k = std::max(0, n - 32); k < n; ++k)
        std::fprintf(c.log, "pic %d %016llx\n", k - n, static_cast<unsigned long long>(c.early[size_t(k)]));
      const int kept = static_cast<int>(c.earlyPixels.size());
      for (int k = 0; k < kept; ++k)
        if (saving(k - kept)) savePixels(k - kept, c.earlyPixels[size_t(k)]);
      c.earlyPixels.clear();
    } else if (e.playType == PLAY_LOOP) {
      c.anchors.push_back(flip);
    }
    std::fprintf(c.log, "snd %d %d %d\n", flip - c.titleFlip, e.sound, e.playType);
  }

  if (c.drawing) {
    std::vector<uint8_t> rgba;
    if (kitTestReadPixels(rgba)) {
      const uint64_t h = fnv(rgba.data(), rgba.size());
      if (c.titleFlip < 0) {
        c.early.push_back(h);
        if (!c.saveFlips.empty() && *std::min_element(c.saveFlips.begin(), c.saveFlips.end()) < 0) {
          c.earlyPixels.push_back(rgba);
          if (c.earlyPixels.size() > 32) c.earlyPixels.pop_front();
        }
      } else {
        const int r = flip - c.titleFlip;
        std::fprintf(c.log, "pic %d %016llx\n", r, static_cast<unsigned long long>(h));
        if (saving(r)) savePixels(r, rgba);
        if (!c.picturesDir.empty() && r % 30 == 0)
          kitTestSaveScreenshot((c.picturesDir + "/" + std::to_string(r) + ".png").c_str());
      }
    }
  }
  // Until the title is known, drawing stays true, so every early frame is hashed.
  if (c.titleFlip < 0) return;
  // A script that waits for something that never comes would run for ever.
  if (flip - std::max(c.lastAct, c.titleFlip) > 20000) {
    std::fprintf(c.log, "stuck %d\n", flip - c.titleFlip);
    std::fflush(c.log);
    _exit(3);
  }

  const Script& s = *c.script;
  for (size_t i = 0; i < s.acts.size(); ++i) {
    if (c.done[i]) continue;
    const Script::Act& a = s.acts[i];
    const int base = anchorFlip(a.anchor);
    // An act fires only on the exact flip anchor + at; once that flip has passed, it is never
    // taken.
    if (base < 0 || base + a.at != flip) continue;
    c.done[i] = true;
    c.lastAct = flip;
    // The 8 frames after an act are always drawn.
    c.drawUntil = std::max(c.drawUntil, flip + 8);
    std::fprintf(c.log, "act %d %zu\n", flip - c.titleFlip, i);
    if (a.kind == Script::Act::Keys) holdKeys(a.arg);
    else if (a.kind == Script::Act::Type) kitTestTypeText(a.arg.c_str());
    else kitTestEditKey(KitEditKey::Enter);
  }
  const int next = flip + 1 - c.titleFlip;
  // Draws every sixth flip counted from the title, plus every flip up to drawUntil. For example,
  // with the title at flip 100, the call on flip 105 enables drawing for flip 106, because 106 -
  // 100 = 6.
  c.drawing = next % 6 == 0 || flip + 1 <= c.drawUntil;
  kitTestSetDrawingEnabled(c.drawing);
  std::fflush(c.log);
}

}  // namespace

// Prepares a scratch folder with Data.bin linked in and the given save files, plays the script in
// a forked child, then digests the child's log and the save files it left.
void runGameScript(Results& r, const std::string& name, const Script& script,
                   const std::vector<std::pair<std::string, std::string>>& saves,
                   const std::vector<std::string>& dialogAnswers) {
  const std::string dir = scratchDir("game-" + name);
  fs::create_symlink(binDir() + "/Data.bin", dir + "/Data.bin");
  for (const auto& [file, bytes] : saves) writeFile(dir + "/" + file, bytes);
  const std::string logPath = dir + "/run.log";
  std::string pictures;
  if (!r.picturesDir.empty()) {
    pictures = r.picturesDir + "/game-" + name;
    fs::create_directories(pictures);
  }

  // Flushing before fork keeps buffered output from being written by both processes.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    child.script = &script;
    child.log = std::fopen(logPath.c_str(), "w");
    child.picturesDir = pictures;
    child.saveDir = r.framesDir;
    child.saveFlips = r.framesWanted;
    child.done.assign(script.acts.size(), false);
    kitTestSetRunMode(KitRunMode::Offscreen);
    kitTestUseVirtualClock(true);
    kitTestSetProgramFolder(dir.c_str());
    // The message box answer is queued before the file-dialog answers; an empty answer is passed
    // as null.
    kitTestQueueMessageBoxAnswer(MSGBOX_NO);
    for (const std::string& a : dialogAnswers) kitTestQueueFileDialogAnswer(a.empty() ? nullptr : a.c_str());
    kitTestSetFlipHook(onFlip);
    const int code = runGame();
    std::fprintf(child.log, "end %d\n", code);
    std::fclose(child.log);
    // _exit ends the child without running the parent's exit handlers.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Records the raw waitpid status, not only the exit code.
  r.add("game/" + name + "/status", std::to_string(status));

  const std::string log = readFile(logPath, nullptr);
  r.gameLogs[name] = log;
  if (!r.framesDir.empty()) writeFile(r.framesDir + "/run.log", log);
  std::istringstream in(log);
  std::string line;
  // The sound and action lines are each chained into one hash over the whole log.
  uint64_t sounds = fnv("", 0), acts = fnv("", 0);
  int soundCount = 0;
  std::string end = "none";
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string kind;
    l >> kind;
    const std::string rest = line + "\n";
    if (kind == "snd") {
      sounds = fnv(rest.data(), rest.size(), sounds);
      ++soundCount;
    } else if (kind == "act") {
      acts = fnv(rest.data(), rest.size(), acts);
    } else if (kind == "end" || kind == "stuck") {
      // Keeps the last "end" or "stuck" line; "none" means the child wrote neither.
      end = line;
    }
  }
  std::vector<int> differing;
  for (const auto& [chunk, h] : pictureChunks(log)) {
    const std::string n = "game/" + name + "/pic" + std::to_string(chunk);
    r.add(n, h);
    const std::string want = r.expectedOf(n);
    // A chunk counts as differing only when a digest was expected for it and this run's digest is
    // not that one.
    if (!want.empty() && want != h) differing.push_back(chunk);
  }
  r.add("game/" + name + "/sounds", std::to_string(soundCount) + " " + hex(sounds));
  r.add("game/" + name + "/actions", hex(acts));
  r.add("game/" + name + "/end", end);
  for (const char* f : {"save1.dat", "save2.dat", "save3.dat"}) {
    bool ok = false;
    const std::string bytes = readFile(dir + "/" + f, &ok);
    std::string value = "none";
    // Each save file is recorded as hex bytes, or as "none" when it could not be read.
    if (ok) {
      value.clear();
      for (unsigned char b : bytes) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        value += h;
      }
    }
    r.add("game/" + name + "/" + f, value);
  }
  // Only the differing chunks are explained.
  if (!differing.empty()) explainGamePictures(r, name, differing);
}

}  // namespace golden
