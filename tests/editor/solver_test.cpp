// pomporo-stage solve: small stages of each kind that need one skill (a gap
// to leap, a key for a gate, a room of key blocks, a count switch, a lift, a
// fast block, a change of blocks where they cross, an enemy to let pass)
// are proven, and the key file it writes replays to a clear in pomporo-sim;
// a cake out of every reach is "not proven" and named.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct Ran {
  int status;
  std::string out;
};

// A scratch folder of this run, removed when the tests end.
struct Scratch {
  std::string dir;
  Scratch() {
    const auto d = std::filesystem::path(POMPORO_BINARY_DIR) / "tests" / ("solver_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    dir = d.string();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

std::string folder() {
  static const Scratch scratch;
  return scratch.dir;
}

Ran run(const std::string& cmd) {
  const std::string out = folder() + "/out.txt";
  const int rc = std::system((cmd + " >'" + out + "' 2>&1").c_str());
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, s.str()};
}

std::string lastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const auto nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Writes the stage text and compiles it to a built-in map.
std::string compile(const std::string& name, const std::string& text) {
  const std::string src = folder() + "/" + name + ".txt", map = folder() + "/" + name + ".map";
  std::ofstream(src) << text;
  const Ran r = run(std::string("'") + POMPORO_STAGE_TOOL + "' compile '" + src + "' -o '" + map + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  return map;
}

}  // namespace

TEST(Solver, ProvesOneStageOfEachKind) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"gap", "size 10 2 3\ntime 60\nfacing -x\n"
              "layer 1\n####..####\n####..####\n####..####\n"
              "layer 2\n..........\n.*......S.\n..........\n"},
      {"keygate", "size 9 3 3\ntime 60\nfacing -x\n"
                  "layer 1\n#########\n#########\n#########\n"
                  "layer 2\n#########\n#*.A.a.S#\n#########\n"
                  "layer 3\n#########\n#########\n#########\n"},
      {"switch", "size 14 3 3\ntime 60\nfacing -x\n"
                 "layer 1\n#####+++++####\n#####+++++####\n#####+++++####\n"
                 "layer 2\n..............\n.*.......!⑩S..\n..............\n"},
      {"lift", "size 5 8 3\ntime 60\nfacing +x\n"
               "layer 1\n#####\n##u##\n#####\n"
               "layer 2\n.....\n.S.#.\n.....\n"
               "layer 3\n.....\n...#.\n.....\n"
               "layer 4\n.....\n...#.\n.....\n"
               "layer 5\n.....\n...#.\n.....\n"
               "layer 6\n.....\n...#.\n.....\n"
               "layer 7\n.....\n...*.\n.....\n"},
      // The second cake in a room walled and roofed with key blocks, its
      // key outside: one key opens one block, the first one touched.
      {"keyroom", "size 11 4 9\ntime 90\nfacing -x\n"
                  "layer 1\n###########\n###########\n###########\n###########\n###########\n###########\n###########\n"
                  "###########\n###########\n"
                  "layer 2\n...........\n.*.......a.\n...........\n....S......\n...........\n...AAA.....\n...A*A.....\n"
                  "...AAA.....\n...........\n"
                  "layer 3\n...........\n...........\n...........\n...........\n...........\n...AAA.....\n...AAA.....\n"
                  "...AAA.....\n...........\n"},
      // A block faster than a walk, boarded where it turns beside the ledge.
      {"fastboard", "size 10 2 3\ntime 60\nfacing -x\n"
                    "layer 1\n..........\n###M...###\n..........\n"
                    "layer 2\n..........\n.*......S.\n..........\n"},
      // From a fast block over to a slow one where their ways cross, while
      // both move: the only way to the cake.
      {"crossing", "size 9 2 9\ntime 90\nfacing +z\n"
                   "layer 1\n.........\n....|....\n.........\n.|m.....#\n.........\n.........\n....N....\n...###...\n...###...\n"
                   "layer 2\n.........\n.........\n.........\n........*\n.........\n.........\n.........\n.........\n....S....\n"},
      {"enemy", "size 9 3 9\ntime 60\nfacing +z\n"
                "layer 1\n#########\n#########\n#########\n#########\n#########\n#########\n#########\n#########\n#########\n"
                "layer 2\n####S####\n####.####\n####.####\n####.####\n....e....\n####.####\n####.####\n####.####\n####*####\n"
                "layer 3\n#########\n#########\n#########\n#########\n#########\n#########\n#########\n#########\n#########\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string map = compile(c.name, c.text);
    const std::string keys = folder() + "/" + c.name + ".keys";
    const std::string rpl = folder() + "/" + c.name + ".rpl";
    const Ran solved = run(std::string("'") + POMPORO_STAGE_TOOL + "' solve '" + map + "' -o '" + keys + "' -r '" + rpl +
                           "' --seconds 30");
    EXPECT_EQ(solved.status, 0) << solved.out;
    EXPECT_EQ(lastLine(solved.out).rfind("cleared ", 0), 0u) << solved.out;
    const Ran replay = run(std::string("'") + POMPORO_SIM + "' '" + map + "' --keys '" + keys + "'");
    EXPECT_NE(replay.out.find("\"result\": \"cleared\""), std::string::npos) << lastLine(replay.out);
    // The game replay of the same run plays to the same clear.
    const Ran watched = run(std::string("'") + POMPORO_SIM + "' '" + map + "' --replay '" + rpl + "'");
    EXPECT_EQ(watched.status, 0) << watched.out;
    EXPECT_NE(watched.out.find("\"result\": \"cleared\""), std::string::npos) << lastLine(watched.out);
  }
}

// A cake on a pillar five layers up, with nothing to climb: not proven, the
// cake named, no key file.
TEST(Solver, SaysNotProvenForACakeOutOfReach) {
  const std::string map = compile("pillar",
                                  "size 5 7 3\ntime 20\nfacing +x\n"
                                  "layer 1\n#####\n#####\n#####\n"
                                  "layer 2\n.....\n.S.#*\n.....\n"
                                  "layer 3\n.....\n...#.\n.....\n"
                                  "layer 4\n.....\n...#.\n.....\n"
                                  "layer 5\n.....\n...#.\n.....\n"
                                  "layer 6\n.....\n...#.\n.....\n"
                                  "layer 7\n.....\n...*.\n.....\n");
  const std::string keys = folder() + "/pillar.keys";
  const Ran r = run(std::string("'") + POMPORO_STAGE_TOOL + "' solve '" + map + "' -o '" + keys + "' --seconds 10");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(lastLine(r.out).rfind("not proven: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("(2, 7, 2)"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(keys));
}

// However many cakes are left, the answer is one short line: how many, and
// where the first few are.
TEST(Solver, TheFailureLineCountsTheCakesLeftAndNamesAFew) {
  const std::string row = "....................";
  const std::string map = compile("skyrow", "size 20 8 3\ntime 20\nfacing +x\n"
                                            "layer 1\n" + std::string(20, '#') + "\n" + std::string(20, '#') + "\n" + std::string(20, '#') + "\n"
                                            "layer 2\n" + row + "\n.S" + row.substr(2) + "\n" + row + "\n"
                                            "layer 8\n" + std::string(20, '*') + "\n" + std::string(20, '*') + "\n" + row + "\n");
  const Ran r = run(std::string("'") + POMPORO_STAGE_TOOL + "' solve '" + map + "' --seconds 10");
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string line = lastLine(r.out);
  EXPECT_NE(line.find("40 cakes not reached: "), std::string::npos) << line;
  EXPECT_NE(line.find(" ..."), std::string::npos) << line;
  EXPECT_LT(line.size(), 240u) << line;
}

// Both tools answer --help with their usage on standard output and
// --version with their version, and end with 0.
TEST(Solver, TheToolsAnswerHelpAndVersion) {
  for (const char* tool : {POMPORO_STAGE_TOOL, POMPORO_SIM}) {
    SCOPED_TRACE(tool);
    const Ran help = run(std::string("'") + tool + "' --help 2>/dev/null");
    EXPECT_EQ(help.status, 0) << help.out;
    EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << help.out;
    const Ran version = run(std::string("'") + tool + "' --version 2>/dev/null");
    EXPECT_EQ(version.status, 0) << version.out;
    EXPECT_NE(version.out.find(" 1."), std::string::npos) << version.out;
    EXPECT_EQ(version.out.find("usage"), std::string::npos) << version.out;
  }
}
