// A private X server (Xvfb) for the tests that need a real display; every
// such test starts its server through this class.
//
// The display number: Xvfb picks it itself (-displayfd). It takes the first
// number whose abstract socket "@/tmp/.X11-unix/X<n>" it can bind, and the
// kernel lets only one process bind a name, so servers started at the same
// moment by parallel tests, or by another test run on the same machine, never
// end up on one number. With -displayfd the server keeps no lock file either,
// so nothing left behind in /tmp by a killed server can stop a start.
//
// Readiness: once it listens, the server writes "<n>\n" on a pipe, in two
// writes. The pipe is read up to and including the newline: a reader that
// stops after the digits and closes the pipe makes the second write fail,
// and the server takes that as fatal and exits just after it told its number.
//
// The server's own output goes to a file; start() failures and log() quote it.
//
// Options every server gets:
//   -nolisten tcp   local connections only;
//   -noreset        the server would otherwise reset whenever its last client
//                   disconnects, dropping keyboard-map changes and compiling
//                   its keymap again between two xdotool calls;
//   -r              no key repeat: a key a test holds down gives one press
//                   however long the program under test takes to see it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Runs a shell command; what it printed on standard output.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() { stop(); }

  // Starts a server with one screen ("1024x768x24") and the extra options.
  // False with error() set when it could not start or did not come up
  // within `limitSeconds`.
  bool start(const std::string& screen, const std::vector<std::string>& extra = {}, int limitSeconds = 120) {
    stop();
    error_.clear();
    exitNote_.clear();
    char logTemplate[] = "/tmp/pomporo-xvfb-XXXXXX";
    const int logFd = mkostemp(logTemplate, O_CLOEXEC);
    if (logFd < 0) return fail("cannot create the server's log file");
    logPath_ = logTemplate;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      close(logFd);
      return fail("cannot create the display-number pipe");
    }
    // The child gets the log as stdout and stderr, /dev/null as stdin and
    // the pipe's write end as fd 3 (the log and the pipe are above 2, as
    // 0..2 are open here; the dup2 to 3 comes last so that it cannot close a
    // descriptor still to be copied).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, logFd, 1);
    posix_spawn_file_actions_adddup2(&actions, logFd, 2);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen,
                                     "-nolisten", "tcp", "-noreset", "-r"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(logFd);
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      pid_ = -1;
      return fail("cannot run Xvfb (is it installed?)");
    }

    std::string number;
    bool complete = false, timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (!complete) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        break;
      }
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;   // the limit or a signal
      char c;
      const ssize_t n = read(fds[0], &c, 1);
      if (n == 1 && c == '\n') complete = true;
      else if (n == 1) number += c;
      else if (n == 0) break;   // the server closed the pipe: it is gone
    }
    close(fds[0]);
    if (!complete || number.empty()) {
      // A closed pipe means the server is on its way out: let it finish, so
      // that its exit status goes into the message.
      bool alive = running();
      for (int i = 0; alive && !timedOut && i < 500; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        alive = running();
      }
      stop(false);
      return fail(timedOut && alive ? "Xvfb did not tell its display number within " +
                                          std::to_string(limitSeconds) + " s"
                                    : "Xvfb ended before it listened");
    }
    if (!running()) return fail("Xvfb ended just after it listened on :" + number);
    display_ = ":" + number;
    return true;
  }

  const std::string& display() const { return display_; }
  // Why start() failed, with the server's own output.
  const std::string& error() const { return error_; }
  // What the server has written so far.
  std::string log() const {
    std::ifstream in(logPath_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // "running on :N", or how the server ended and what it wrote.
  std::string status() {
    if (running()) return "running on " + display_;
    return "ended (" + (exitNote_.empty() ? std::string("never started") : exitNote_) + "); its output:\n" + log();
  }

  // True while the server process is alive.
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    exitNote_ = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status));
    return false;
  }

  void stop() { stop(true); }

 private:
  // Ends the server (SIGTERM, then SIGKILL if it lingers) and, unless the log
  // is still wanted for an error message, removes its log.
  void stop(bool removeLog) {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      pid_ = -1;
    }
    display_.clear();
    if (removeLog && !logPath_.empty()) {
      unlink(logPath_.c_str());
      logPath_.clear();
    }
  }

  bool fail(const std::string& why) {
    error_ = why;
    if (!exitNote_.empty()) error_ += " (" + exitNote_ + ")";
    if (!logPath_.empty()) {
      error_ += "; its output:\n" + log();
      unlink(logPath_.c_str());
      logPath_.clear();
    }
    stop(true);
    return false;
  }

  pid_t pid_ = -1;
  std::string display_;
  std::string logPath_;
  std::string error_;
  std::string exitNote_;
};
