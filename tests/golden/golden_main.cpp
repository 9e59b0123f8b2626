// pomporo-golden: what the game does, kept as digests, so that a change to
// the shape of the code can be checked against the game as it was. Three
// kinds of run are recorded:
//  - pomporo-sim traces of every story stage with its route's key file, and
//    of random stages (every cell code mixed in) with random keys, in chunks
//    of 600 frames so that a difference says where it starts;
//  - pictures that pomporo-sim --shot renders along those runs;
//  - whole runs of the game itself (runGame off-screen on the virtual clock)
//    driven by scripted keys: sampled pictures, the sounds started and the
//    bytes of the save files written.
//
//   pomporo-golden record FILE [--pictures DIR]   writes every digest to FILE,
//       and the few pictures kept by digest in FILE's folder, pictures/
//   pomporo-golden check FILE [--failures DIR] [--reference BUILD] [PREFIX...]
//       runs and compares (only the runs with a PREFIX, if any); a picture
//       that differs is written to DIR (build/golden-failures) as
//       NAME-expected.png, NAME-actual.png and NAME-diff.png
//   pomporo-golden frames GAME DIR [FLIP...]       plays one whole run (story,
//       custom, finale) and saves its log and the pictures of those flips
//
// The expected picture of a differing digest is one kept in the repository,
// else the same frame rendered again by a reference build: BUILD, or the copy
// of this build that every passing whole check and every record keeps in
// build/golden-reference. It counts only when its digest is the recorded one.
//
// It runs from the build's bin folder: pomporo-sim and Data.bin beside it,
// the built story maps in ../content/Data/Stage. The routes' key files come
// from the source tree the tool was built from.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "golden_report.h"

namespace fs = std::filesystem;

namespace golden {

std::string readFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  if (ok) *ok = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string binDir() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

std::string scratchDir(const std::string& name) {
  std::string d = "/tmp/pomporo-golden-" + std::to_string(getpid()) + "/" + name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

bool Results::wants(const std::string& run) const {
  if (only.empty()) return true;
  for (const std::string& p : only)
    if (run.rfind(p, 0) == 0 || p == run || p.rfind(run + "/", 0) == 0) return true;
  return false;
}

std::string Results::expectedOf(const std::string& name) const {
  if (!expected) return "";
  auto it = expected->find(name);
  return it == expected->end() ? "" : it->second;
}

}  // namespace golden

namespace {

using namespace golden;

std::string capture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

// ---------------------------------------------------------------- stage files

struct Cells {
  int sx, sy, sz;
  std::vector<uint8_t> c;
  Cells(int x, int y, int z) : sx(x), sy(y), sz(z), c(size_t(x * y * z), 0) {}
  void set(int x, int y, int z, uint8_t code) {
    if (x < 1 || y < 1 || z < 1 || x > sx || y > sy || z > sz) return;
    c[size_t((x - 1) + sx * ((z - 1) + sz * (y - 1)))] = code;
  }
};

void put16(std::string& b, size_t at, int v) {
  b[at] = char(v & 0xff);
  b[at + 1] = char((v >> 8) & 0xff);
}

std::string mapBytes(const Cells& s, int limit, int facing) {
  std::string b(96, '\0');
  std::memcpy(&b[0], "MAP0", 4);
  put16(b, 6, s.sx);
  put16(b, 8, s.sz);
  put16(b, 10, s.sy);
  put16(b, 12, limit);
  put16(b, 14, facing);
  const char16_t title[] = u"ランダム";
  for (size_t i = 0; title[i]; ++i) put16(b, 32 + 2 * i, title[i]);
  b.append(reinterpret_cast<const char*>(s.c.data()), s.c.size());
  return b;
}

// A 32 x 32 x 32 custom stage.
std::string customBytes(const Cells& s, int limit, int facing, const char16_t* title) {
  std::string b(56, '\0');
  std::memcpy(&b[0], "PMP0USERMAP0", 12);
  put16(b, 12, limit);
  put16(b, 14, facing);
  for (size_t i = 0; title[i] && i < 20; ++i) put16(b, 16 + 2 * i, title[i]);
  b.append(reinterpret_cast<const char*>(s.c.data()), s.c.size());
  return b;
}

// Every cell code mixed in, weighted so that each kind of object shows up.
Cells randomStage(std::mt19937& rng, int sx, int sy, int sz) {
  Cells s(sx, sy, sz);
  for (int y = 1; y <= sy; ++y)
    for (int z = 1; z <= sz; ++z)
      for (int x = 1; x <= sx; ++x) {
        const int r = int(rng() % 1000);
        int c = 0;
        if (y == 1) c = r < 850 ? 2 : r < 900 ? 3 : r < 950 ? 25 : 0;
        else if (r < 60) c = 2;
        else if (r < 80) c = 3;
        else if (r < 110) c = 25;
        else if (r < 130) c = 5 + r % 4;
        else if (r < 150) c = 26 + r % 7;
        else if (r < 175) c = 10 + r % 6;
        else if (r < 215) c = 4;
        else if (r < 225) c = 9;
        else if (r < 240) c = 16 + r % 4;
        else if (r < 260) c = 20 + r % 4;
        else if (r < 268) c = 24;
        else if (r < 290) c = 33;
        else if (r < 310) c = 48 + r % 32;
        else if (r < 314) c = int(rng() % 256);
        s.set(x, y, z, uint8_t(c));
      }
  s.set(1 + sx / 2, 2, 1 + sz / 2, 1);
  s.set(1 + sx / 2, 1, 1 + sz / 2, 2);
  return s;
}

std::string randomKeys(std::mt19937& rng, int frames) {
  static const char* const names[] = {"left", "right", "up", "down", "z", "x"};
  std::string out;
  for (int f = 300; f < frames; f += 10 + int(rng() % 50)) {
    std::string held;
    for (const char* k : names)
      if (rng() % 3 == 0 || (std::strcmp(k, "up") == 0 && rng() % 2 == 0)) held += std::string(" ") + k;
    if (rng() % 40 == 0) held += " tab";
    out += std::to_string(f) + (held.empty() ? std::string(" -") : held) + "\n";
  }
  return out;
}

// ---------------------------------------------------------------- results

// Digests of a trace, 600 lines a chunk, and of its closing line.
void addTrace(Results& r, const std::string& name, const std::string& out, int status) {
  r.add(name + "/status", std::to_string(status));
  std::istringstream in(out);
  std::string line, last;
  uint64_t h = 14695981039346656037ULL;
  int n = 0, chunk = 0;
  while (std::getline(in, line)) {
    if (line.rfind("{\"result\"", 0) == 0) {
      last = line;
      continue;
    }
    h = fnv(line.data(), line.size(), h);
    h = fnv("\n", 1, h);
    if (++n % 600 == 0) {
      r.add(name + "/trace" + std::to_string(chunk++), hex(h));
      h = 14695981039346656037ULL;
    }
  }
  if (n % 600 != 0) r.add(name + "/trace" + std::to_string(chunk), hex(h));
  r.add(name + "/result", last);
}

// Story stages whose pictures are kept in the repository as well, so that a
// fresh build tree can still show what they should look like.
bool keptInRepository(const std::string& digestName) {
  static const char* const kept[] = {"shot/stage01/420", "shot/stage02-pause/385", "shot/stage25/420"};
  return std::find(std::begin(kept), std::end(kept), digestName) != std::end(kept);
}

std::string pictureDigest(const std::string& png, Results& r, const std::string& name) {
  Picture p;
  if (!loadPicture(png, p)) return "unreadable";
  if (!r.picturesDir.empty()) {
    std::string file = name;
    for (char& c : file)
      if (c == '/') c = '_';
    fs::copy_file(png, r.picturesDir + "/" + file + ".png", fs::copy_options::overwrite_existing);
  }
  const std::string digest = pictureHash(p);
  if (!r.expected && !r.keptDir.empty() && keptInRepository(name)) {
    fs::create_directories(r.keptDir);
    savePictureCompact(r.keptDir + "/" + digest + ".png", p);
  }
  return digest;
}

std::string tidy(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// The same file of the reference build: a path under this build tree moved
// under the reference.
std::string inReference(const Results& r, const std::string& path) {
  const std::string root = tidy(binDir() + "/..") + "/";
  const std::string p = tidy(path);
  if (p.rfind(root, 0) != 0) return path;
  return r.referenceDir + "/" + p.substr(root.size());
}

std::string noReference(const Results& r) {
  if (r.referenceDir.empty()) return "there is no reference build to render it";
  return "there is no reference build in " + tidy(r.referenceDir) +
         " to render it (a copy of this build is kept there whenever a whole check passes, "
         "and by record; --reference BUILD names another build tree)";
}

// A picture of the repository with the digest `want`, checked.
bool keptPicture(const Results& r, const std::string& want, Picture& p) {
  if (r.keptDir.empty()) return false;
  return loadPicture(r.keptDir + "/" + want + ".png", p) && pictureHash(p) == want;
}

// Whether another differing picture may still be drawn; a note says so when
// not. A digest named on the command line (down to its own part, as in
// "game/story/pic20") is always drawn.
bool mayDraw(Results& r, const std::string& name) {
  for (const std::string& p : r.only)
    if (name.rfind(p, 0) == 0 && std::count(p.begin(), p.end(), '/') >= 2) return true;
  if (r.picturesLeft > 0) {
    --r.picturesLeft;
    return true;
  }
  r.notes[name] += "         (no pictures drawn: enough differing pictures are drawn already; "
                   "check with this name as PREFIX to draw them)\n";
  return false;
}

// The pictures of pomporo-sim shots that differ: the actual ones from this
// run, the expected ones kept in the repository or rendered again by the
// reference build on the same stage and keys.
void explainShots(Results& r, const std::string& name, const std::string& stage, const std::string& keysArgs,
                  const std::string& dir, const std::vector<int>& frames) {
  std::map<int, Picture> expected;
  std::map<int, std::string> from, why;
  std::vector<int> render;
  for (int f : frames) {
    const std::string n = "shot/" + name + "/" + std::to_string(f);
    Picture p;
    if (keptPicture(r, r.expectedOf(n), p)) {
      expected[f] = std::move(p);
      from[f] = "kept in " + tidy(r.keptDir);
    } else {
      render.push_back(f);
    }
  }
  const std::string refSim = r.referenceDir + "/bin/pomporo-sim";
  if (!render.empty() && (r.referenceDir.empty() || !fs::exists(refSim))) {
    for (int f : render)
      why[f] = "no picture with this digest is kept in " + tidy(r.keptDir) + ", and " + noReference(r);
  } else if (!render.empty()) {
    const std::string out = scratchDir("reference-shots");
    std::string args = " " + quote(inReference(r, stage)) + keysArgs;
    for (int f : render) args += " --shot " + std::to_string(f) + ":" + quote(out + "/" + std::to_string(f) + ".png");
    int status = 0;
    capture(quote(refSim) + args + " >/dev/null 2>&1", &status);
    for (int f : render) {
      const std::string n = "shot/" + name + "/" + std::to_string(f);
      Picture p;
      if (!loadPicture(out + "/" + std::to_string(f) + ".png", p)) {
        why[f] = "the reference build in " + tidy(r.referenceDir) + " rendered no picture (pomporo-sim status " +
                 std::to_string(status) + ")";
      } else if (pictureHash(p) != r.expectedOf(n)) {
        why[f] = "the reference build in " + tidy(r.referenceDir) + " renders this frame with digest " +
                 pictureHash(p) + ", not the recorded one: it is not the build that was recorded";
      } else {
        expected[f] = std::move(p);
        from[f] = "rendered again by the reference build in " + tidy(r.referenceDir);
      }
    }
  }
  for (int f : frames) {
    const std::string n = "shot/" + name + "/" + std::to_string(f);
    if (!mayDraw(r, n)) continue;
    Picture actual;
    const bool haveActual = loadPicture(dir + "/" + std::to_string(f) + ".png", actual);
    auto e = expected.find(f);
    r.notes[n] += writeFailurePictures(r.failuresDir, n, e == expected.end() ? nullptr : &e->second, from[f], why[f],
                                       haveActual ? &actual : nullptr, "pomporo-sim wrote no readable picture");
  }
}

// One run of pomporo-sim with a trace (in its logic-only mode), then one that
// renders the chosen frames.
void simCase(Results& r, const std::string& name, const std::string& stage, const std::string& keys,
             int frames, const std::vector<int>& shots) {
  if (!r.wants("sim/" + name) && !r.wants("shot/" + name)) return;
  const std::string sim = quote(binDir() + "/pomporo-sim");
  std::string keysArgs;
  if (!keys.empty()) keysArgs += " --keys " + quote(keys);
  if (frames > 0) keysArgs += " --frames " + std::to_string(frames);
  const std::string args = " " + quote(stage) + keysArgs;
  int status = 0;
  const std::string out = capture(sim + args + " --trace 2>/dev/null", &status);
  addTrace(r, "sim/" + name, out, status);
  if (shots.empty()) return;
  const std::string dir = scratchDir("shots");
  std::string shotArgs;
  for (int f : shots) shotArgs += " --shot " + std::to_string(f) + ":" + quote(dir + "/" + std::to_string(f) + ".png");
  capture(sim + args + shotArgs + " >/dev/null 2>&1", &status);
  r.add("shot/" + name + "/status", std::to_string(status));
  std::vector<int> differing;
  for (int f : shots) {
    const std::string n = "shot/" + name + "/" + std::to_string(f);
    const std::string digest = pictureDigest(dir + "/" + std::to_string(f) + ".png", r, n);
    r.add(n, digest);
    const std::string want = r.expectedOf(n);
    if (!want.empty() && want != digest) differing.push_back(f);
  }
  if (!differing.empty()) explainShots(r, name, stage, keysArgs, dir, differing);
}

// The frame of a route's last key change (the key that leaves the cleared stage).
int lastKeyFrame(const std::string& keysText) {
  std::istringstream in(keysText);
  std::string line;
  int last = 0;
  while (std::getline(in, line))
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') last = std::atoi(line.c_str());
  return last;
}

std::string routeKeys(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "stage%02d.keys", n);
  return std::string(POMPORO_SOURCE_DIR) + "/content/routes/" + name;
}

std::string storyMap(int n) { return binDir() + "/../content/Data/Stage/stage" + std::to_string(n) + ".map"; }

void storyStages(Results& r) {
  for (int n = 1; n <= 25; ++n) {
    const int last = lastKeyFrame(readFile(routeKeys(n), nullptr));
    const int mid = 300 + (last - 300) / 2;
    char name[16];
    std::snprintf(name, sizeof name, "stage%02d", n);
    simCase(r, name, storyMap(n), routeKeys(n), 0, {0, 150, 299, 420, mid, last - 1, last});
  }
  // The pause screen and a walk into whatever lies ahead, with its outcome.
  const std::string dir = scratchDir("story-extra");
  writeFile(dir + "/pause.keys", "300 up\n380 tab\n381 -\n420 tab\n421 -\n");
  simCase(r, "stage02-pause", storyMap(2), dir + "/pause.keys", 460, {385, 425});
  writeFile(dir + "/walk.keys", "300 up\n");
  for (int n : {3, 7, 13}) {
    char name[24];
    std::snprintf(name, sizeof name, "stage%02d-walk", n);
    simCase(r, name, storyMap(n), dir + "/walk.keys", 1800, {700, 1100, 1799});
  }
  // No keys at all: the clock runs out.
  simCase(r, "stage10-idle", storyMap(10), "", 0, {});
}

void randomStages(Results& r) {
  struct Size { int sx, sy, sz; };
  const Size sizes[] = {{6, 4, 6}, {9, 5, 7}, {8, 6, 11}, {16, 8, 16}, {20, 6, 14}, {12, 12, 12}, {32, 5, 9}, {5, 3, 30}};
  std::mt19937 rng(20240614u);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const Size s = sizes[i];
    const std::string dir = scratchDir("random");
    const Cells cells = randomStage(rng, s.sx, s.sy, s.sz);
    const int limit = 40 + int(rng() % 60);
    const int facing = int(rng() % 4);
    writeFile(dir + "/stage.map", mapBytes(cells, limit, facing));
    writeFile(dir + "/stage.keys", randomKeys(rng, 2400));
    simCase(r, "random" + std::to_string(i), dir + "/stage.map", dir + "/stage.keys", 2400,
            i % 2 == 0 ? std::vector<int>{120, 600, 1500} : std::vector<int>{});
  }
}

// ---------------------------------------------------------------- whole runs of the game

std::string saveBytes(const char16_t* name, int progress, int cakes) {
  std::string b = "SAVEPMP0";
  b += char(0x01);
  b += char(0x01);
  std::string n(24, '\0');
  for (size_t i = 0; name[i] && i < 10; ++i) put16(n, 2 * i, name[i]);
  b += n;
  b += char(progress);
  for (int k = 0; k < 4; ++k) b += char((cakes >> (8 * k)) & 0xff);
  return b;
}

// Adds the keys of a story route to a script: its frames count from the
// first frame drawn after the stage was loaded (the first of the fade-in),
// and the script's anchor is the first frame of play after that fade. The
// route's closing key is left out. Returns the anchor offset of its last frame.
int addRoute(Script& s, int anchor, int n) {
  std::istringstream in(readFile(routeKeys(n), nullptr));
  std::string line;
  int last = 0;
  std::vector<std::pair<int, std::string>> changes;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    const size_t sp = line.find(' ');
    changes.emplace_back(std::atoi(line.c_str()), line.substr(sp + 1));
  }
  for (size_t i = 0; i < changes.size(); ++i) {
    const int f = changes[i].first;
    last = f - 32;
    const bool closing = i + 1 == changes.size();
    s.keys(anchor, f - 33, closing ? "-" : changes[i].second);
  }
  return last;
}

Cells floorAround(int cx, int cz, int r) {
  Cells c(32, 32, 32);
  for (int z = cz - r; z <= cz + r; ++z)
    for (int x = cx - r; x <= cx + r; ++x) c.set(x, 1, z, 2);
  return c;
}

// A new slot with a typed name; the locked stage select; stages 1 to 3 on
// their routes with the next-stage key; stage 4 paused and left for the
// title; continuing from the title; Esc in play.
void storyRun(Results& r) {
  if (!r.wants("game/story")) return;
  Script s;
  s.press(0, 60, "enter");
  s.press(0, 70, "down");
  s.press(0, 80, "enter");
  s.type(0, 100, "ぽむ太");
  s.confirm(0, 112);
  s.press(0, 130, "enter");
  s.press(0, 140, "down");
  s.press(0, 146, "down");
  s.press(0, 152, "enter");
  s.press(0, 250, "up");
  s.press(0, 256, "up");
  s.press(0, 262, "enter");
  for (int n = 1; n <= 3; ++n) {
    const int last = addRoute(s, n, n);
    s.press(n, last + 60, "n");
  }
  // Stage 4: pause, go on, walk, pause again and leave for the title.
  s.press(4, 300, "tab");
  s.press(4, 330, "tab");
  s.keys(4, 340, "up");
  s.keys(4, 380, "-");
  s.press(4, 400, "tab");
  s.press(4, 420, "t");
  // The title again (music 5): slot 2 is still chosen; continue the story.
  s.press(5, 40, "enter");
  s.press(5, 50, "enter");
  s.press(5, 60, "enter");
  s.press(5, 70, "enter");
  s.keys(6, 200, "escape");
  runGameScript(r, "story", s, {}, {});
}

// Stage select from a finished slot: stage 4 on its route, back to the
// select, to the title; a custom stage whose clock runs out, retried; a
// custom stage cleared, and the next one asked for; a cancelled dialog.
void selectAndCustomRun(Results& r) {
  if (!r.wants("game/custom")) return;
  const std::string dir = scratchDir("custom-stages");
  Cells a = floorAround(16, 16, 2);
  a.set(16, 2, 16, 1);
  a.set(2, 30, 2, 4);
  writeFile(dir + "/late.pomst", customBytes(a, 6, 0, u"まにあわない"));
  Cells b = floorAround(16, 16, 3);
  b.set(16, 2, 15, 1);
  b.set(16, 2, 18, 4);
  b.set(20, 5, 28, 26);
  writeFile(dir + "/cake.pomst", customBytes(b, 60, 0, u"ケーキひとつ"));

  Script s;
  s.press(0, 30, "enter");
  s.press(0, 40, "enter");                       // slot 1 exists: the main menu
  s.press(0, 50, "enter");                       // the story menu, on "続きから"
  s.press(0, 60, "down");
  s.press(0, 70, "enter");                       // stage select
  for (int k = 0; k < 3; ++k) s.press(0, 150 + 8 * k, "right");
  s.press(0, 190, "enter");                      // stage 4
  const int last = addRoute(s, 1, 4);
  s.press(1, last + 60, "s");                    // back to the select (music 2)
  s.press(2, 30, "left");
  s.press(2, 40, "tab");                         // to the title (music 3)
  s.press(3, 20, "enter");
  s.press(3, 30, "enter");
  s.press(3, 40, "down");
  s.press(3, 50, "enter");                       // own stage: late.pomst (music 4)
  s.press(4, 300 + 360 + 60, "r");               // retried (music 5)
  s.press(5, 300 + 360 + 60, "t");               // title (music 6)
  s.press(6, 20, "enter");
  s.press(6, 30, "enter");
  s.press(6, 40, "down");
  s.press(6, 50, "enter");                       // own stage: cake.pomst (music 7)
  s.keys(7, 300 - 33, "up");
  s.keys(7, 360, "-");
  s.press(7, 420, "s");                          // another: cake.pomst again (music 8)
  s.keys(8, 320, "left up");
  s.keys(8, 420, "-");
  s.press(8, 500, "tab");                        // paused,
  s.press(8, 520, "t");                          // and the title (music 9)
  s.press(9, 20, "enter");
  s.press(9, 30, "enter");
  s.press(9, 40, "down");
  s.press(9, 50, "enter");                       // cancelled: the main menu (music 10)
  s.keys(10, 60, "escape");
  runGameScript(r, "custom", s, {{"save1.dat", saveBytes(u"テスト", 25, 123)}},
                {dir + "/late.pomst", dir + "/cake.pomst", dir + "/cake.pomst", ""});
}

// The last story stage from a slot with 24 cleared: the restart question
// answered "いいえ", stage 25 on its route, the all-clear screen, the staff
// roll (partly sped up), the title; then starting over with "はい".
void finaleRun(Results& r) {
  if (!r.wants("game/finale")) return;
  Script s;
  s.press(0, 30, "enter");
  s.press(0, 40, "down");
  s.press(0, 46, "down");
  s.press(0, 52, "enter");                       // slot 3: the main menu
  s.press(0, 60, "enter");                       // the story menu on "続きから"
  s.press(0, 70, "up");
  s.press(0, 80, "enter");                       // "最初から": the question
  s.press(0, 90, "enter");                       // "いいえ"
  s.press(0, 100, "down");
  s.press(0, 110, "enter");                      // "続きから": stage 25
  const int last = addRoute(s, 1, 25);
  s.press(1, last + 90, "s");                    // the staff roll (music 2)
  s.keys(2, 1000, "enter");
  s.keys(2, 1500, "z");
  s.keys(2, 1800, "-");
  // The title (music 3): slot 3 at 25, starting over.
  s.press(3, 30, "enter");
  s.press(3, 40, "enter");
  s.press(3, 50, "enter");
  s.press(3, 60, "up");
  s.press(3, 70, "enter");
  s.press(3, 80, "down");
  s.press(3, 90, "enter");                       // "はい": stage 1 (music 4)
  s.keys(4, 100, "escape");
  runGameScript(r, "finale", s, {{"save3.dat", saveBytes(u"さいご", 24, 4321)}}, {});
}

}  // namespace

namespace golden {

// The pictures of a whole run's chunks that differ. A chunk's digest covers
// every frame pictured in 300 flips; the frame logs of this run and of the
// reference build's run of the same script tell which frame differs first,
// and both programs play the script again to save that frame.
void explainGamePictures(Results& r, const std::string& name, const std::vector<int>& chunks) {
  const std::string refGolden = r.referenceDir + "/bin/pomporo-golden";
  const std::string refWhere = tidy(r.referenceDir);
  std::string refLog, noRef;
  bool haveLog = false;
  if (!r.referenceDir.empty()) refLog = readFile(r.referenceDir + "/golden/game-" + name + ".log", &haveLog);
  if (!haveLog && !r.referenceDir.empty() && fs::exists(refGolden)) {
    const std::string out = scratchDir("reference-log-" + name);
    int status = 0;
    capture(quote(refGolden) + " frames " + name + " " + quote(out) + " >/dev/null 2>&1", &status);
    refLog = readFile(out + "/run.log", &haveLog);
    if (!haveLog) noRef = "the reference build in " + refWhere + " did not play the run (status " + std::to_string(status) + ")";
  } else if (!haveLog) {
    noRef = noReference(r);
  }
  std::map<int, std::string> refChunks = pictureChunks(refLog);
  const std::map<int, std::string> refFrames = framePictures(refLog);
  const std::map<int, std::string> actualFrames = framePictures(r.gameLogs[name]);

  struct Plan {
    std::string name, lead, noExpected, noActual;
    int flip = 0;
    bool expected = false, actual = false;
  };
  std::vector<Plan> plans;
  std::vector<int> refWanted, actualWanted;
  for (int c : chunks) {
    Plan p;
    p.name = "game/" + name + "/pic" + std::to_string(c);
    if (!mayDraw(r, p.name)) continue;
    const int lo = c < 0 ? -32 : c * 300, hi = c < 0 ? -1 : c * 300 + 299;
    std::vector<int> flips;
    auto pictured = [&](const std::map<int, std::string>& frames) {
      for (auto it = frames.lower_bound(lo); it != frames.end() && it->first <= hi; ++it) flips.push_back(it->first);
    };
    pictured(actualFrames);
    const bool known = noRef.empty() && refChunks[c] == r.expectedOf(p.name);
    if (known) pictured(refFrames);
    std::sort(flips.begin(), flips.end());
    flips.erase(std::unique(flips.begin(), flips.end()), flips.end());
    auto hashAt = [](const std::map<int, std::string>& frames, int f) {
      auto it = frames.find(f);
      return it == frames.end() ? std::string() : it->second;
    };
    const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
    if (known) {
      int differ = 0;
      p.flip = hi + 1;
      for (int f : flips)
        if (hashAt(refFrames, f) != hashAt(actualFrames, f)) {
          ++differ;
          p.flip = std::min(p.flip, f);
        }
      if (differ == 0) continue;
      p.lead = "first differing frame: flip " + std::to_string(p.flip) + " after the title appears (" +
               std::to_string(differ) + " of the " + std::to_string(flips.size()) + " frames pictured in flips " +
               range + " differ)";
      p.expected = refFrames.count(p.flip) != 0;
      if (!p.expected) p.noExpected = "the recorded run pictured no frame at flip " + std::to_string(p.flip);
    } else {
      if (flips.empty()) continue;
      p.flip = flips.front();
      p.noExpected = noRef.empty() ? "the reference build in " + refWhere + " gives this chunk the digest " +
                                         refChunks[c] + ", not the recorded one: it is not the build that was recorded"
                                   : noRef;
      p.lead = "which of the frames pictured in flips " + range +
               " differ is not known without the recorded run; this is the first of them, flip " +
               std::to_string(p.flip);
    }
    p.actual = actualFrames.count(p.flip) != 0;
    if (!p.actual) p.noActual = "this run pictured no frame at flip " + std::to_string(p.flip);
    if (p.expected) refWanted.push_back(p.flip);
    if (p.actual) actualWanted.push_back(p.flip);
    plans.push_back(p);
  }
  // Both programs play the script again, saving those frames.
  auto play = [&](const std::string& program, const std::string& tag, const std::vector<int>& flips) {
    const std::string out = scratchDir(tag + "-frames-" + name);
    if (flips.empty()) return out;
    std::string cmd = quote(program) + " frames " + name + " " + quote(out);
    for (int f : flips) cmd += " " + std::to_string(f);
    int status = 0;
    capture(cmd + " >/dev/null 2>&1", &status);
    return out;
  };
  const std::string refOut = play(refGolden, "reference", refWanted);
  const std::string actualOut = play(binDir() + "/pomporo-golden", "actual", actualWanted);
  for (Plan& p : plans) {
    Picture expected, actual;
    const std::string file = "/" + std::to_string(p.flip) + ".png";
    if (p.expected) {
      if (!loadPicture(refOut + file, expected)) {
        p.expected = false;
        p.noExpected = "the reference build in " + refWhere + " saved no picture when it played the run again";
      } else if (pictureHash(expected) != refFrames.at(p.flip)) {
        p.expected = false;
        p.noExpected = "the reference build in " + refWhere + " pictured another frame when it played the run again";
      }
    }
    if (p.actual) {
      if (!loadPicture(actualOut + file, actual)) {
        p.actual = false;
        p.noActual = "no picture was saved when the run was played again";
      } else if (pictureHash(actual) != actualFrames.at(p.flip)) {
        p.actual = false;
        p.noActual = "another frame was pictured when the run was played again";
      }
    }
    r.notes[p.name] += "         " + p.lead + "\n" +
                       writeFailurePictures(r.failuresDir, p.name, p.expected ? &expected : nullptr,
                                            p.expected ? "played again by the reference build in " + refWhere : "",
                                            p.noExpected, p.actual ? &actual : nullptr, p.noActual);
  }
}

}  // namespace golden

namespace {

void writeResults(const Results& r, const std::string& path) {
  std::ofstream out(path);
  out << "# pomporo-golden: digests of the game's traces, pictures and save files\n";
  for (const auto& [name, value] : r.items) out << name << ' ' << value << '\n';
}

std::map<std::string, std::string> readResults(const std::string& path) {
  std::map<std::string, std::string> m;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t sp = line.find(' ');
    m[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
  }
  return m;
}

// Keeps a copy of this build as the reference of later checks: the programs,
// Data.bin, the story maps, the digests it matched and its game logs.
void keepReference(const Results& r, const std::string& goldenFile, const std::string& to) {
  const std::string build = binDir() + "/..";
  const std::string tmp = to + ".new";
  std::error_code ec;
  fs::remove_all(tmp, ec);
  fs::create_directories(tmp + "/bin");
  fs::create_directories(tmp + "/content/Data");
  fs::create_directories(tmp + "/golden");
  for (const char* f : {"pomporo-golden", "pomporo-sim", "Data.bin"})
    fs::copy_file(binDir() + "/" + f, tmp + "/bin/" + f, ec);
  fs::copy(build + "/content/Data/Stage", tmp + "/content/Data/Stage", fs::copy_options::recursive, ec);
  fs::copy_file(goldenFile, tmp + "/golden/golden.txt", ec);
  for (const auto& [name, log] : r.gameLogs) writeFile(tmp + "/golden/game-" + name + ".log", log);
  fs::remove_all(to, ec);
  fs::rename(tmp, to, ec);
  if (ec) std::fprintf(stderr, "pomporo-golden: could not keep the reference build in %s\n", to.c_str());
}

// Removes the kept pictures that no digest names any more.
void pruneKept(const Results& r) {
  std::error_code ec;
  std::map<std::string, bool> named;
  for (const auto& item : r.items) named[item.second + ".png"] = true;
  for (const auto& e : fs::directory_iterator(r.keptDir, ec))
    if (e.path().extension() == ".png" && !named.count(e.path().filename().string())) fs::remove(e.path(), ec);
}

}  // namespace

int main(int argc, char** argv) {
  const bool frames = argc >= 4 && std::strcmp(argv[1], "frames") == 0;
  if (!frames && (argc < 3 || (std::strcmp(argv[1], "record") != 0 && std::strcmp(argv[1], "check") != 0))) {
    std::fprintf(stderr,
                 "usage: pomporo-golden record FILE [--pictures DIR]\n"
                 "       pomporo-golden check FILE [--failures DIR] [--reference BUILD] [PREFIX...]\n"
                 "       pomporo-golden frames GAME DIR [FLIP...]\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  struct Group {
    const char* name;
    void (*run)(Results&);
  };
  const Group groups[] = {{"sim/stage", storyStages}, {"sim/random", randomStages}, {"game/story", storyRun},
                          {"game/custom", selectAndCustomRun}, {"game/finale", finaleRun}};
  Results r;

  if (frames) {
    // One whole run of the game, saving the pictures of the given flips.
    r.only = {std::string("game/") + argv[2]};
    r.framesDir = argv[3];
    fs::create_directories(r.framesDir);
    for (int a = 4; a < argc; ++a) r.framesWanted.push_back(std::atoi(argv[a]));
    for (const Group& g : groups) g.run(r);
    fs::remove_all("/tmp/pomporo-golden-" + std::to_string(getpid()));
    return r.gameLogs.empty() ? 1 : 0;
  }

  const bool record = std::strcmp(argv[1], "record") == 0;
  const std::string file = argv[2];
  const std::string keptReference = tidy(binDir() + "/../golden-reference");
  r.keptDir = tidy((fs::path(file).parent_path() / "pictures").string());
  r.failuresDir = tidy(binDir() + "/../golden-failures");
  r.referenceDir = keptReference;
  bool ownReference = true;
  for (int a = 3; a < argc; ++a) {
    if (std::strcmp(argv[a], "--pictures") == 0 && a + 1 < argc) {
      r.picturesDir = argv[++a];
      fs::create_directories(r.picturesDir);
    } else if (std::strcmp(argv[a], "--failures") == 0 && a + 1 < argc) {
      r.failuresDir = fs::absolute(argv[++a]).string();
    } else if (std::strcmp(argv[a], "--reference") == 0 && a + 1 < argc) {
      r.referenceDir = fs::absolute(argv[++a]).string();
      ownReference = false;
    } else {
      r.only.push_back(argv[a]);
    }
  }
  std::map<std::string, std::string> expected;
  if (!record) {
    expected = readResults(file);
    r.expected = &expected;
    std::error_code ec;
    fs::remove_all(r.failuresDir, ec);
  }

  for (const Group& g : groups) {
    std::fprintf(stderr, "pomporo-golden: %s\n", g.name);
    g.run(r);
  }
  fs::remove_all("/tmp/pomporo-golden-" + std::to_string(getpid()));

  if (record) {
    writeResults(r, file);
    if (r.only.empty()) {
      pruneKept(r);
      keepReference(r, file, keptReference);
    }
    std::printf("%zu digests written to %s\n", r.items.size(), file.c_str());
    return 0;
  }
  int bad = 0;
  for (const auto& [name, value] : r.items) {
    auto it = expected.find(name);
    if (it == expected.end()) {
      std::printf("NEW      %s %s\n", name.c_str(), value.c_str());
      ++bad;
    } else if (it->second != value) {
      std::printf("DIFFERS  %s: %s, expected %s\n", name.c_str(), value.c_str(), it->second.c_str());
      auto note = r.notes.find(name);
      if (note != r.notes.end()) std::printf("%s", note->second.c_str());
      ++bad;
    }
  }
  if (r.only.empty()) {
    std::map<std::string, bool> seen;
    for (const auto& item : r.items) seen[item.first] = true;
    for (const auto& [name, value] : expected)
      if (!seen.count(name)) {
        std::printf("MISSING  %s\n", name.c_str());
        ++bad;
      }
  }
  std::printf("%zu digests compared, %d differ\n", r.items.size(), bad);
  // A build that matches every digest is the reference of the next check.
  if (bad == 0 && r.only.empty() && ownReference) keepReference(r, file, keptReference);
  return bad == 0 ? 0 : 1;
}
