// pomporo-sim --bindings: a stage played with rebound keys runs exactly as
// with the default keys, and a bindings file the game would not take fully
// is refused.
#include <gtest/gtest.h>

#include <string>

#include "scenario/scenario_support.h"

namespace {

using scenario::Map;
using scenario::SimRun;

Map room() {
  Map m(6, 3, 8);
  m.floor(1);
  m.set(3, 2, 2, 1);    // the start
  m.set(3, 2, 6, 4);    // a cake ahead (and one more far off, so play goes on)
  m.set(6, 2, 8, 4);
  m.set(2, 2, 4, 2);    // a block to jump at
  return m;
}

TEST(Bindings, AReboundKeyPlaysAsTheDefaultKey) {
  const std::string dir = scenario::freshDir("options_bindings");
  scenario::writeFile(dir + "/room.map", room().bytes());
  scenario::writeText(dir + "/default.keys", "300 up\n320 up z\n340 up left\n380 right x\n420 down\n460 -\n");
  scenario::writeText(dir + "/rebound.keys", "300 w\n320 w space\n340 w a\n380 d c\n420 v\n460 -\n");
  scenario::writeText(dir + "/bindings.ini",
                      "[keys]\nwalk_forward = W\nwalk_back = V\nturn_left = A\nturn_right = D\njump = Space\n"
                      "camera_tilt = C\n");
  const SimRun plain = scenario::runSim({dir + "/room.map", "--keys", dir + "/default.keys", "--trace", "--frames", "500"});
  const SimRun rebound = scenario::runSim(
      {dir + "/room.map", "--keys", dir + "/rebound.keys", "--bindings", dir + "/bindings.ini", "--trace", "--frames", "500"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  ASSERT_EQ(rebound.exitCode, 0) << rebound.err;
  ASSERT_EQ(plain.frames.size(), rebound.frames.size());
  // The run did something: the player moved and jumped.
  EXPECT_NE(plain.at(450)["pz"].f(), plain.at(299)["pz"].f());
  for (size_t f = 0; f < plain.frames.size(); ++f) {
    const auto& a = plain.frames[f].members;
    const auto& b = rebound.frames[f].members;
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, value] : a) {
      ASSERT_TRUE(b.count(name)) << name;
      // Compared through their numbers and texts, member by member.
      const auto& other = b.at(name);
      EXPECT_EQ(value.kind, other.kind) << "frame " << f << " " << name;
      EXPECT_EQ(value.number, other.number) << "frame " << f << " " << name;
      EXPECT_EQ(value.text, other.text) << "frame " << f << " " << name;
      EXPECT_EQ(value.members.size(), other.members.size()) << "frame " << f << " " << name;
      for (const auto& [inner, v] : value.members)
        EXPECT_EQ(v.number, other.members.at(inner).number) << "frame " << f << " " << name << "." << inner;
    }
  }
  // With the default keys but the rebound bindings, the arrows do nothing.
  const SimRun arrows = scenario::runSim(
      {dir + "/room.map", "--keys", dir + "/default.keys", "--bindings", dir + "/bindings.ini", "--trace", "--frames", "500"});
  ASSERT_EQ(arrows.exitCode, 0);
  EXPECT_EQ(arrows.at(450)["pz"].f(), arrows.at(299)["pz"].f());
}

TEST(Bindings, ABindingsFileWithBadLinesIsRefused) {
  const std::string dir = scenario::freshDir("options_bindings_bad");
  scenario::writeFile(dir + "/room.map", room().bytes());
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"[keys]\njump = Up\n", ":2: two actions share a key"},
      {"[keys]\njump = Nothing\n", ":2: no key is called"},
      {"[keys]\njump Z\n", ":2: not a"},
  };
  for (const Case& c : cases) {
    scenario::writeText(dir + "/b.ini", c.text);
    const SimRun r = scenario::runSim({dir + "/room.map", "--bindings", dir + "/b.ini", "--frames", "1"});
    EXPECT_EQ(r.exitCode, 1) << c.text;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  const SimRun missing = scenario::runSim({dir + "/room.map", "--bindings", dir + "/none.ini"});
  EXPECT_EQ(missing.exitCode, 1);
}

}  // namespace
