// The private X server every test on a real display starts: servers started
// at the same moment each listen on a display of their own, and a server
// that cannot start is reported with its own words.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "xvfb_support.h"

namespace {

std::string run(const std::string& command) { return commandOutput(command); }

bool toolsPresent() { return run("command -v Xvfb; command -v xdpyinfo").find("xdpyinfo") != std::string::npos; }

TEST(XServerStart, ServersStartedTogetherEachListenOnADisplayOfTheirOwn) {
  if (!toolsPresent()) GTEST_SKIP() << "Xvfb or xdpyinfo missing";
  constexpr int COUNT = 6;
  std::array<XServer, COUNT> servers;
  std::array<bool, COUNT> started{};
  std::vector<std::thread> threads;
  for (int i = 0; i < COUNT; ++i) threads.emplace_back([&, i] { started[i] = servers[i].start("320x240x24"); });
  for (std::thread& t : threads) t.join();
  std::set<std::string> displays;
  for (int i = 0; i < COUNT; ++i) {
    ASSERT_TRUE(started[i]) << servers[i].error();
    displays.insert(servers[i].display());
  }
  EXPECT_EQ(displays.size(), size_t(COUNT));
  for (XServer& s : servers) {
    EXPECT_TRUE(s.running()) << s.display() << ": " << s.log();
    EXPECT_EQ(run("xdpyinfo -display " + s.display() + " >/dev/null 2>&1 && echo up"), "up\n") << s.display();
  }
}

TEST(XServerStart, AFailedStartQuotesTheServer) {
  if (!toolsPresent()) GTEST_SKIP() << "Xvfb or xdpyinfo missing";
  XServer server;
  EXPECT_FALSE(server.start("320x240x24", {"-no-such-option"}));
  EXPECT_NE(server.error().find("Unrecognized option: -no-such-option"), std::string::npos) << server.error();
  EXPECT_EQ(server.display(), "");
}

}  // namespace
