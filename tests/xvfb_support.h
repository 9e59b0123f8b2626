// A private X server for the tests that open real windows: Xvfb picks a free
// display number itself and writes it to a pipe (-displayfd).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// Starts Xvfb with `args` after "-displayfd <fd>"; returns ":N", or "" when
// it could not start. `pid` gets the server's process, for stopXvfb().
inline std::string startXvfb(const std::vector<std::string>& args, pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  const std::string fd = std::to_string(fds[1]);
  std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  if (posix_spawnp(pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0) return "";
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

inline void stopXvfb(pid_t pid) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}
