// pomporo-golden's check against digests altered on purpose: the story's
// first stage, with two of its picture digests changed, must fail and leave
// pictures a person can open, named in its report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "golden_report.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = POMPORO_SOURCE_DIR;
const std::string kBuild = POMPORO_BINARY_DIR;

// Reads golden.txt as "name digest" lines split at the first space. Blank lines, lines starting
// with '#' and lines without a space are skipped, a repeated name keeps its last digest, and an
// unreadable file gives an empty map.
std::map<std::string, std::string> recorded() {
  std::map<std::string, std::string> m;
  std::ifstream in(kSource + "/tests/golden/golden.txt");
  std::string line;
  while (std::getline(in, line)) {
    const size_t sp = line.find(' ');
    if (line.empty() || line[0] == '#' || sp == std::string::npos) continue;
    m[line.substr(0, sp)] = line.substr(sp + 1);
  }
  return m;
}

// Runs a shell command and returns its standard output. When the command cannot be started, the
// text is empty and `*status` keeps the value it had.
std::string run(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// A picture that cannot be loaded gets the digest "unreadable", so the comparison fails and shows
// that word.
std::string hashOf(const std::string& png) {
  golden::Picture p;
  return golden::loadPicture(png, p) ? golden::pictureHash(p) : "unreadable";
}

// The first stage's digests, with frame 150 said to look like frame 420 (a
// picture kept in the repository) and frame 0 given a digest no picture has.
TEST(GoldenCheckFailure, DifferingPicturesLeaveTheirPictures) {
  const auto golden = recorded();
  const std::string kept420 = golden.at("shot/stage01/420");
  ASSERT_TRUE(fs::exists(kSource + "/tests/golden/pictures/" + kept420 + ".png"))
      << "the picture of shot/stage01/420 is kept in the repository";
  // The folder is named after this process and removed first, so files left under the same name do
  // not count.
  const std::string dir = (fs::temp_directory_path() / ("golden-failure-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  // An empty folder passed as --reference, so the check has no build to render expected pictures
  // with.
  fs::create_directories(dir + "/empty-reference");
  // The check is pointed at this link, so the kept pictures are reported as kept in dir/pictures.
  fs::create_symlink(kSource + "/tests/golden/pictures", dir + "/pictures");
  {
    std::ofstream out(dir + "/golden.txt");
    for (const auto& [name, value] : golden) {
      // Only stage01's digests are written, and exactly two of them are altered, so the check
      // reports "2 differ".
      if (name.rfind("sim/stage01/", 0) != 0 && name.rfind("shot/stage01/", 0) != 0) continue;
      // For example, shot/stage01/150 gets the digest of shot/stage01/420, and shot/stage01/0 gets
      // one that no picture has.
      const std::string v = name == "shot/stage01/150" ? kept420 : name == "shot/stage01/0" ? "0123456789abcdef" : value;
      out << name << ' ' << v << '\n';
    }
  }

  struct Case {
    const char* what;
    std::string reference;
    std::string noExpected;   // why frame 0 has no expected picture
  };
  // The two cases differ only in the reference build and in the reason the check must give for
  // frame 0 having no expected picture.
  const Case cases[] = {
      {"no reference build", dir + "/empty-reference",
       "no expected picture: no picture with this digest is kept in " + dir + "/pictures, and there is no reference build in " +
           dir + "/empty-reference"},
      {"this build as the reference", kBuild,
       "no expected picture: the reference build in " + fs::path(kBuild).lexically_normal().string() +
           " renders this frame with digest " + golden.at("shot/stage01/0") + ", not the recorded one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string failures = dir + "/failures";
    int status = 0;
    // The check's stderr is discarded, so only its stdout report is searched below.
    const std::string out = run(kBuild + "/bin/pomporo-golden check '" + dir + "/golden.txt' --failures '" + failures +
                                    "' --reference '" + c.reference + "' sim/stage01 shot/stage01 2>/dev/null",
                                &status);
    // Differing digests must make the check exit with a nonzero status.
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("DIFFERS  shot/stage01/150: " + golden.at("shot/stage01/150") + ", expected " + kept420),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("digests compared, 2 differ"), std::string::npos) << out;

    // Frame 150: the kept picture of frame 420, the real frame 150, and the difference.
    const std::string base150 = failures + "/shot_stage01_150-";
    // Frame 150 has a kept expected picture, so the report must name all three of its files.
    for (const char* kind : {"expected", "actual", "diff"})
      EXPECT_NE(out.find(base150 + kind + ".png"), std::string::npos) << kind << "\n" << out;
    EXPECT_NE(out.find("(kept in " + dir + "/pictures)"), std::string::npos) << out;
    EXPECT_EQ(hashOf(base150 + "expected.png"), kept420);
    EXPECT_EQ(hashOf(base150 + "actual.png"), golden.at("shot/stage01/150"));
    golden::Picture diff;
    ASSERT_TRUE(golden::loadPicture(base150 + "diff.png", diff));
    EXPECT_EQ(diff.w, 800);
    EXPECT_EQ(diff.h, 600);

    // Frame 0: only the real picture, and why there is no other.
    const std::string base0 = failures + "/shot_stage01_0-";
    EXPECT_NE(out.find(c.noExpected), std::string::npos) << out;
    EXPECT_EQ(hashOf(base0 + "actual.png"), golden.at("shot/stage01/0"));
    EXPECT_NE(out.find(base0 + "actual.png"), std::string::npos) << out;
    // Frame 0 has no expected picture, so no expected or diff file may be written for it.
    EXPECT_FALSE(fs::exists(base0 + "expected.png"));
    EXPECT_FALSE(fs::exists(base0 + "diff.png"));
  }
  fs::remove_all(dir);
}

}  // namespace
