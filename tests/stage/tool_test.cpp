// pomporo-stage: the source text round trip, the orientation of the text in
// the game's world, and the errors and warnings an author sees.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_game_state.h"
#include "stage/cells.h"
#include "stage/stage.h"
#include "stage/world.h"
#include "stage_fixture.h"

namespace {

// Exit status of one tool run, -1 if it didn't exit normally, with its stdout and stderr captured.
struct ToolRun {
  int status;
  std::string out, err;
};

// Reads the whole file as bytes. A file that can't be opened gives an empty string.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

class ToolTest : public StageFolderTest {
 protected:
  ToolRun tool(const std::string& args) {
    // The shell first changes into the test's folder so relative arguments resolve there. The
    // arguments go in unquoted, which is why callers quote paths themselves.
    std::string cmd = std::string("cd '") + folder + "' && '" + POMPORO_STAGE_TOOL + "' " + args + " >out.txt 2>err.txt";
    int rc = std::system(cmd.c_str());
    // WIFEXITED is false when the shell ended on a signal, and that case is reported as status -1.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readText(path("out.txt")), readText(path("err.txt"))};
  }
  // The text's bytes are written as they are, so CR, BOM and invalid UTF-8 reach the tool
  // unchanged.
  void writeText(const std::string& name, const std::string& text) { writeFile(name, std::vector<uint8_t>(text.begin(), text.end())); }
  std::vector<uint8_t> bytesOf(const std::string& name) {
    std::string t = readText(path(name));
    return {t.begin(), t.end()};
  }
};

// Every legend character, the '?' escape, an awkward title and a facing
// outside 0..3 survive text -> binary -> text -> binary unchanged.
TEST_F(ToolTest, RoundTripIsTheIdentity) {
  // Declares size 12 2 7, so layer 2 needs 7 rows of 12 characters. Layer 1 is left out and stays
  // empty.
  writeText("all.txt",
            "; every character of the legend\n"
            "size 12 2 7\n"
            "time -5\n"
            "facing 9   ; not one of the four\n"
            "title \"\\\"引用\\\" と \\\\ と \\u0007 と 𝄞\"\n"
            "layer 2\n"
            "............\n"
            ".S#=*eEfF@mn\n"
            "uMNUABCDabcd\n"
            "!+xzyXZYo|..\n"
            "①②③④⑤⑥⑦⑧⑨⑩⑪⑫\n"
            "⑬⑭⑮⑯⑰⑱⑲⑳㉑㉒㉓㉔\n"
            "㉕㉖㉗㉘㉙㉚㉛㉜?..?\n"
            "\n"
            "cell 1 2 1 34\n"
            "cell 4 2 1 255\n");
  // Runs the same round trip once for each output format, which the extension selects.
  for (const char* out : {"a.map", "a.pomst"}) {
    SCOPED_TRACE(out);
    std::string src = "all.txt";
    if (std::string(out) == "a.pomst") {
      // The same content in a 32 x 32 x 32 box, with most layers left out.
      std::string t = readText(path("all.txt"));
      std::string big = "size 32 32 32\ntime 7\nfacing -x\ntitle \"\"\nlayer 32\n";
      // Takes the text after "layer 2\n", which is 8 characters long, leaving the seven rows.
      std::istringstream rows(t.substr(t.find("layer 2\n") + 8));
      std::string line;
      for (int r = 0; r < 7; ++r) {
        std::getline(rows, line);
        // A row's leftmost character is x = sizeX, so 20 dots on the left keep the original cells
        // at x 1..12. Rows 1..7 become z 32..26, so the small file's (1, 2, 1) becomes (1, 32,
        // 26), matching the cell lines below.
        big += std::string(20, '.') + line + "\n";
      }
      // Rows 8..32 are solid blocks, z 25 down to 1.
      for (int r = 7; r < 32; ++r) big += std::string(32, '#') + "\n";
      big += "cell 1 32 26 34\ncell 4 32 26 255\n";
      writeText("big.txt", big);
      src = "big.txt";
    }
    ToolRun c = tool("compile " + src + " -o " + out);
    ASSERT_EQ(c.status, 0) << c.err;
    ToolRun d1 = tool(std::string("decompile ") + out);
    ASSERT_EQ(d1.status, 0) << d1.err;
    writeText("back.txt", d1.out);
    // The second compile keeps the first output's extension so it writes the same format.
    ToolRun c2 = tool(std::string("compile back.txt -o again") + (std::string(out) == "a.map" ? ".map" : ".pomst"));
    ASSERT_EQ(c2.status, 0) << c2.err;
    EXPECT_EQ(bytesOf(out), bytesOf(std::string("again") + (std::string(out) == "a.map" ? ".map" : ".pomst")));
    ToolRun d2 = tool(std::string("decompile again") + (std::string(out) == "a.map" ? ".map" : ".pomst"));
    EXPECT_EQ(d2.out, d1.out);
  }
  // The title went in as UTF-16LE with the escapes resolved.
  std::vector<uint8_t> map = bytesOf("a.map");
  // Reads little-endian units at offset 32 until a zero unit or 20 units. The expected title is 17
  // units, counting 𝄞 as a surrogate pair.
  std::u16string title;
  for (int i = 0; i < 20 && (map[32 + 2 * i] | map[33 + 2 * i]); ++i)
    title += static_cast<char16_t>(map[32 + 2 * i] | map[33 + 2 * i] << 8);
  EXPECT_EQ(title, u"\"引用\" と \\ と \u0007 と 𝄞");
}

// The text is the floor plan seen from above with +z up the page: the top
// left character is the far corner x = sizeX, z = sizeZ.
TEST_F(ToolTest, CompiledStageLoadsWithTheLayoutTheAuthorDrew) {
  // Each layer is 3 rows of 4. '#' at the top left of layer 1 is (4, 1, 3) and '=' at the bottom
  // right is (1, 1, 1). '①' in row 2, column 2 of layer 2 is (3, 2, 2), and 'S' is (1, 2, 1).
  writeText("s.txt",
            "size 4 2 3\ntime 80\nfacing -z\ntitle \"ケーキ５個食べよう\"\n"
            "layer 1\n#...\n....\n...=\n"
            "layer 2\n*...\n.①..\n...S\n");
  std::filesystem::create_directories(path("Data/Stage"));
  ToolRun c = tool("compile s.txt -o Data/Stage/stage1.map");
  ASSERT_EQ(c.status, 0) << c.err;
  ASSERT_EQ(loadStory(0), 0);
  EXPECT_EQ(W.cellGrid[cellIndex(4, 1, 3)], CELL_BLOCK);
  EXPECT_EQ(W.cellGrid[cellIndex(1, 1, 1)], CELL_GLASS);
  EXPECT_EQ(W.cellGrid[cellIndex(4, 2, 3)], CELL_CAKE);
  EXPECT_EQ(W.cellGrid[cellIndex(3, 2, 2)], 48);
  // The start cell (1, 2, 1) maps to x = -200 * 1 and z = 200 * 1, the same scale as the mesh's
  // cube centres.
  EXPECT_EQ(W.player.posX, -200);
  EXPECT_EQ(W.player.posZ, 200);
  EXPECT_EQ(W.timeLimit, 80);
  // The source's "facing -z" is expected to load as startFacing 1.
  EXPECT_EQ(W.startFacing, 1);
  EXPECT_EQ(std::u16string(W.stageName), u"ケーキ５個食べよう");
}

TEST_F(ToolTest, SourceErrorsNameTheFileAndLine) {
  const std::string head = "size 3 1 2\ntime 10\n";
  const struct { const char* name; std::string text; const char* where; const char* what; } cases[] = {
      {"short row", head + "layer 1\n...\n..\n", "e.txt:5:", "row has 2 cells"},
      {"unknown character", head + "layer 1\n.k.\n...\n", "e.txt:4:", "unknown cell character 'k'"},
      {"missing rows", head + "layer 1\n...\n", "e.txt:4:", "ends after 1 of 2 rows"},
      {"layer twice", head + "layer 1\n...\n...\nlayer 1\n", "e.txt:6:", "given twice"},
      {"layer out of range", head + "layer 2\n", "e.txt:3:", "layer needs a number 1..1"},
      {"size too large", "size 65 1 1\ntime 1\n", "e.txt:1:", "size must be"},
      {"size zero", "size 3 0 3\ntime 1\n", "e.txt:1:", "size must be"},
      {"no time", "size 1 1 1\nlayer 1\n.\n", "e.txt:3:", "no time line"},
      {"title too long", head + "title \"あいうえおかきくけこさしすせそたちつてとな\"\n", "e.txt:3:", "at most 20"},
      {"title unterminated", head + "title \"abc\n", "e.txt:3:", "closing quote"},
      {"unknown keyword", head + "colour red\n", "e.txt:3:", "unknown line 'colour'"},
      {"time out of range", "size 1 1 1\ntime 40000\n", "e.txt:2:", "time needs"},
      {"other cell without code", head + "layer 1\n.?.\n...\n", "e.txt:4:", "needs a cell line"},
      {"code for a plain cell", head + "layer 1\n...\n...\ncell 1 1 1 200\n", "e.txt:6:", "not '?'"},
      {"invalid UTF-8", head + "layer 1\n.\xff.\n...\n", "e.txt:4:", "not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeText("e.txt", c.text);
    ToolRun r = tool("compile e.txt -o e.map");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.where), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
    // A failed compile must not write its output. Since every case uses e.map, a file left by one
    // case would also fail each later case.
    EXPECT_FALSE(std::filesystem::exists(path("e.map")));
  }
}

// Lines of spacing characters other than blanks and tabs are blank lines.
TEST_F(ToolTest, LinesOfOtherSpacingAreBlank) {
  // Lines holding only \t, \v, \f or spaces must be treated as blank.
  writeText("s.txt", "\t\t\v\nsize 3 1 2\n\f\ntime 10\n \v \nlayer 1\n...\n...\n");
  ToolRun r = tool("compile s.txt -o s.map");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(path("s.map")));
}

TEST_F(ToolTest, OutputAndBinaryErrors) {
  writeText("small.txt", "size 2 2 2\ntime 10\n");
  // A .pomst output needs a 32 x 32 x 32 stage, and the message must say so.
  ToolRun r = tool("compile small.txt -o small.pomst");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("32 x 32 x 32"), std::string::npos) << r.err;
  // An unknown extension, a missing source and an unknown command must each fail.
  EXPECT_NE(tool("compile small.txt -o small.bin").status, 0);
  EXPECT_NE(tool("compile missing.txt -o m.map").status, 0);
  EXPECT_NE(tool("frobnicate").status, 0);

  StageCells cells(2, 2, 2);
  std::vector<uint8_t> good = mapFileBytes(cells);
  std::vector<uint8_t> custom = customFileBytes(StageCells(32, 32, 32));
  struct Bad { const char* name; std::vector<uint8_t> bytes; const char* what; };
  std::vector<Bad> bads;
  { auto b = good; b[0] = 'X'; bads.push_back({"magic", b, "magic"}); }
  { auto b = good; b.pop_back(); bads.push_back({"short map", b, "shorter"}); }
  { auto b = good; put16(b, 10, 40); bads.push_back({"extent", b, "outside"}); }
  { auto b = custom; b[11] = '1'; bads.push_back({"third magic", b, "magics"}); }
  { auto b = custom; b.resize(1000); bads.push_back({"short custom", b, "shorter"}); }
  bads.push_back({"empty file", {}, "too short"});
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.name);
    writeFile("bad.map", b.bytes);
    // Both commands must reject each broken file, naming it before the message.
    for (const char* cmd : {"decompile bad.map", "info bad.map"}) {
      ToolRun d = tool(cmd);
      EXPECT_NE(d.status, 0);
      EXPECT_NE(d.err.find("bad.map: "), std::string::npos) << d.err;
      EXPECT_NE(d.err.find(b.what), std::string::npos) << d.err;
    }
  }
  EXPECT_NE(tool("decompile nothing.map").status, 0);
}

TEST_F(ToolTest, InfoCountsAndWarns) {
  // Layer 1 is filled with 64 * 20 = 1280 keys, more than the 1024 that are used.
  StageCells c(64, 2, 20);
  for (int z = 1; z <= 20; ++z)
    for (int x = 1; x <= 64; ++x) c.at(x, 1, z) = CELL_KEY_2;   // 1280 keys
  // Two start cells. In scan order with x fastest, the last one is (2, 2, 1), which the warning
  // must name.
  c.at(1, 2, 1) = CELL_START;
  c.at(2, 2, 1) = CELL_START;
  // Code 40 must be reported as an unknown code at its cell.
  c.at(3, 2, 1) = 40;
  c.at(4, 2, 1) = CELL_ENEMY2_STILL;
  c.at(5, 2, 1) = CELL_ENEMY_FAST_X;
  // Facing 3 must print as "+x".
  writeFile("w.map", mapFileBytes(c, 30, 3, u"警告"));
  ToolRun r = tool("info w.map");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"layout: built-in map", "size: 64 x 2 x 20", "time limit: 30 s", "start facing: +x",
                           "title: 警告", "keys: 1280", "drifting enemies: 1", "patrolling enemies: 1", "cakes: 0",
                           "warning: 2 start cells: the player starts on the last one, (2, 2, 1)",
                           "warning: no cake", "warning: 1280 keys: only the first 1024 are used",
                           "warning: 1 cells with unknown codes", "code 40 at (3, 2, 1)"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Start cells are present, so the no-start warning must be absent.
  EXPECT_EQ(r.out.find("warning: no start"), std::string::npos);

  // The row "*." holds a cake and no 'S', so only the no-start warning is expected. A BOM and CRLF
  // line ends must be accepted.
  writeText("plain.txt", "\xEF\xBB\xBFsize 2 1 1\r\ntime 5\r\nlayer 1\r\n*.\r\n");   // a byte-order mark and CRLF lines
  ToolRun s = tool("info plain.txt");
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("layout: source text"), std::string::npos);
  EXPECT_NE(s.out.find("warning: no start cell"), std::string::npos);
  EXPECT_EQ(s.out.find("warning: no cake"), std::string::npos);
  // compile gives the same warnings, and still succeeds
  ToolRun k = tool("compile plain.txt -o plain.map");
  EXPECT_EQ(k.status, 0);
  // compile writes its warnings to stderr, prefixed with the source name, and still exits 0.
  EXPECT_NE(k.err.find("plain.txt: warning: no start cell"), std::string::npos) << k.err;
}

// The story stages of the game compile cleanly.
TEST_F(ToolTest, StoryStageSourcesCompile) {
  // Stage sources stage01.txt to stage25.txt, zero-padded, are read from the source tree.
  for (int n = 1; n <= 25; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "stage%02d.txt", n);
    SCOPED_TRACE(name);
    ToolRun r = tool(std::string("compile '") + POMPORO_SOURCE_DIR + "/content/stages/" + name + "' -o s.map");
    EXPECT_EQ(r.status, 0) << r.err;
    // An empty stderr means not even a warning is allowed.
    EXPECT_EQ(r.err, "");
  }
}
