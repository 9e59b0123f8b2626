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
//   pomporo-golden record FILE [--pictures DIR]   writes every digest to FILE
//   pomporo-golden check FILE [PREFIX...]          runs and compares (only the
//                                                  names with a PREFIX, if any)
//
// It runs from the build's bin folder: pomporo-sim and Data.bin beside it,
// the built story maps in ../content/Data/Stage. The routes' key files come
// from the source tree the tool was built from.
#include <sys/wait.h>
#include <unistd.h>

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

namespace fs = std::filesystem;

namespace golden {

std::string hex(uint64_t h) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

uint64_t fnv(const void* data, size_t n, uint64_t h) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ULL;
  }
  return h;
}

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

std::string pictureDigest(const std::string& png, Results& r, const std::string& name) {
  std::vector<uint8_t> rgba;
  if (!decodePng(png, rgba)) return "unreadable";
  if (!r.picturesDir.empty()) {
    std::string file = name;
    for (char& c : file)
      if (c == '/') c = '_';
    fs::copy_file(png, r.picturesDir + "/" + file + ".png", fs::copy_options::overwrite_existing);
  }
  return hex(fnv(rgba.data(), rgba.size(), 14695981039346656037ULL));
}

// One run of pomporo-sim with a trace (in its logic-only mode), then one that
// renders the chosen frames.
void simCase(Results& r, const std::string& name, const std::string& stage, const std::string& keys,
             int frames, const std::vector<int>& shots) {
  const std::string sim = quote(binDir() + "/pomporo-sim");
  std::string args = " " + quote(stage);
  if (!keys.empty()) args += " --keys " + quote(keys);
  if (frames > 0) args += " --frames " + std::to_string(frames);
  int status = 0;
  const std::string out = capture(sim + args + " --trace 2>/dev/null", &status);
  addTrace(r, "sim/" + name, out, status);
  if (shots.empty()) return;
  const std::string dir = scratchDir("shots");
  std::string shotArgs;
  for (int f : shots) shotArgs += " --shot " + std::to_string(f) + ":" + quote(dir + "/" + std::to_string(f) + ".png");
  capture(sim + args + shotArgs + " >/dev/null 2>&1", &status);
  r.add("shot/" + name + "/status", std::to_string(status));
  for (int f : shots) {
    const std::string n = "shot/" + name + "/" + std::to_string(f);
    r.add(n, pictureDigest(dir + "/" + std::to_string(f) + ".png", r, n));
  }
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

bool wanted(const std::string& group, const std::vector<std::string>& prefixes) {
  if (prefixes.empty()) return true;
  for (const std::string& p : prefixes)
    if (group.rfind(p, 0) == 0 || p.rfind(group, 0) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "record") != 0 && std::strcmp(argv[1], "check") != 0)) {
    std::fprintf(stderr, "usage: pomporo-golden record FILE [--pictures DIR] | check FILE [PREFIX...]\n");
    return 2;
  }
  const bool record = std::strcmp(argv[1], "record") == 0;
  const std::string file = argv[2];
  Results r;
  std::vector<std::string> prefixes;
  for (int a = 3; a < argc; ++a) {
    if (std::strcmp(argv[a], "--pictures") == 0 && a + 1 < argc) {
      r.picturesDir = argv[++a];
      fs::create_directories(r.picturesDir);
    } else {
      prefixes.push_back(argv[a]);
    }
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  struct Group {
    const char* name;
    void (*run)(Results&);
  };
  const Group groups[] = {{"sim/stage", storyStages}, {"sim/random", randomStages}, {"game/story", storyRun},
                          {"game/custom", selectAndCustomRun}, {"game/finale", finaleRun}};
  for (const Group& g : groups) {
    if (!wanted(g.name, prefixes)) continue;
    std::fprintf(stderr, "pomporo-golden: %s\n", g.name);
    g.run(r);
  }
  fs::remove_all("/tmp/pomporo-golden-" + std::to_string(getpid()));

  if (record) {
    writeResults(r, file);
    std::printf("%zu digests written to %s\n", r.items.size(), file.c_str());
    return 0;
  }
  const auto expected = readResults(file);
  int bad = 0;
  for (const auto& [name, value] : r.items) {
    auto it = expected.find(name);
    if (it == expected.end()) {
      std::printf("NEW      %s %s\n", name.c_str(), value.c_str());
      ++bad;
    } else if (it->second != value) {
      std::printf("DIFFERS  %s: %s, expected %s\n", name.c_str(), value.c_str(), it->second.c_str());
      ++bad;
    }
  }
  if (prefixes.empty()) {
    std::map<std::string, bool> seen;
    for (const auto& item : r.items) seen[item.first] = true;
    for (const auto& [name, value] : expected)
      if (!seen.count(name)) {
        std::printf("MISSING  %s\n", name.c_str());
        ++bad;
      }
  }
  std::printf("%zu digests compared, %d differ\n", r.items.size(), bad);
  return bad == 0 ? 0 : 1;
}
