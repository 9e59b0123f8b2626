// Drives the real game on a test's private X server as a player would, with
// xdotool, and follows it through the lines it prints on stderr when started
// with POMPORO_REPORT=1: "scene N" after every frame it shows. Every wait is
// on those lines, on the program's windows or on its exit, each with a
// generous limit; a key is held down until a frame of the scene it leads to
// is reported (the server repeats no keys), so no step depends on how fast
// the game runs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "stage/session.h"
#include "xvfb_support.h"

// Runs an X client on the server's display; its output, without its errors.
inline std::string onDisplay(const XServer& xs, const std::string& cmd) {
  std::string out;
  FILE* p = popen(("DISPLAY=" + xs.display() + " LC_ALL=C.UTF-8 " + cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// The non-empty lines of an X client's output (window ids, key=value pairs).
inline std::vector<std::string> outputLines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t stop = text.find('\n', at);
    if (stop == std::string::npos) stop = text.size();
    if (stop > at) out.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return out;
}

// Runs an X client on the server's display for its effect; false, with its
// exit status and error text in `why`, when it fails.
inline bool actOnDisplay(const XServer& xs, const std::string& cmd, std::string* why) {
  std::string out;
  FILE* p = popen(("DISPLAY=" + xs.display() + " LC_ALL=C.UTF-8 " + cmd + " 2>&1").c_str(), "r");
  if (!p) {
    *why = cmd + ": cannot start";
    return false;
  }
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *why = cmd + ": status " + std::to_string(status) + (out.empty() ? "" : ": " + out);
  return false;
}

class GameDriver {
 public:
  struct Launch {
    std::string program;              // the game's path
    std::vector<std::string> args;    // after the program's name
    std::string workDir = "/";
    std::vector<std::pair<std::string, std::string>> env;   // besides the display, drivers and reports
    std::string stderrPath;           // the game's stderr is added to this file
  };
  // Each wait gives up after this long: far more than any step takes even on
  // a machine whose cores are busy with other work.
  static constexpr std::chrono::seconds WAIT_LIMIT{180};

  GameDriver(XServer& xs, Launch launch) : xs_(xs), launch_(std::move(launch)) {}
  GameDriver(const GameDriver&) = delete;
  GameDriver& operator=(const GameDriver&) = delete;
  ~GameDriver() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void start() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(launch_.stderrPath, ec);
    readUpTo_ = ec ? 0 : size_t(size);
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", xs_.display().c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("POMPORO_REPORT", "1", 1);
      for (const auto& [name, value] : launch_.env) setenv(name.c_str(), value.c_str(), 1);
      const int err = open(launch_.stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (err < 0 || dup2(err, 2) < 0) _exit(126);
      if (chdir(launch_.workDir.c_str()) != 0) _exit(126);
      std::vector<char*> argv = {const_cast<char*>("pomporo")};
      for (std::string& a : launch_.args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(launch_.program.c_str(), argv.data());
      _exit(127);
    }
  }

  const std::string& window() const { return window_; }
  pid_t pid() const { return pid_; }

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return false;
  }

  // For failure messages: how the game and the X server stand, and what the
  // game wrote on stderr.
  std::string errors() {
    std::string out = running()              ? "the game is running"
                      : exitStatus_ >= 1000 ? "the game was ended by signal " + std::to_string(exitStatus_ - 1000)
                                            : "the game ended with status " + std::to_string(exitStatus_);
    out += "; the X server is " + xs_.status();
    if (!notes_.empty()) out += "\nthe driver's notes:\n" + notes_;
    std::ifstream in(launch_.stderrPath);
    return out + "\nthe game's stderr:\n" + std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Waits until the game reports a frame of scene `n`; false when it ends
  // first or the limit passes.
  bool waitScene(int n) {
    const std::string wanted = "scene " + std::to_string(n);
    for (const auto end = Clock::now() + WAIT_LIMIT; Clock::now() < end;) {
      const bool ended = !running();   // looked at first: a report written before the end still counts
      for (const std::string& line : newReports())
        if (line == wanted) return true;
      if (ended) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Waits for `count` more frames; false when the game ends first or the
  // limit passes.
  bool waitFrames(int count) {
    newReports();
    for (const auto end = Clock::now() + WAIT_LIMIT; Clock::now() < end;) {
      const bool ended = !running();
      count -= int(newReports().size());
      if (count <= 0) return true;
      if (ended) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Answers the full-screen question with No (Esc chooses No), waits for the
  // title (the loading is over and the title takes keys) and finds the
  // game's window. Esc goes to the box for as long as it is on the screen;
  // xdotool's chain stops when the focus cannot be set, so the key never
  // goes to another window.
  bool answerNoAndWaitForTitle() { return answerNoAndWaitFor(SCENE_TITLE); }
  // The same, for a start that leads to scene `n` in place of the title.
  bool answerNoAndWaitFor(int n) {
    const std::string title = "scene " + std::to_string(n);
    for (const auto end = Clock::now() + WAIT_LIMIT;;) {
      const bool ended = !running();
      const std::vector<std::string> lines = newReports();
      if (std::find(lines.begin(), lines.end(), title) != lines.end()) break;
      if (ended || Clock::now() > end) return false;
      for (const std::string& id : windows())
        if (!isGameWindow(id)) onDisplay(xs_, "xdotool windowfocus --sync " + id + " key Escape");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (const std::string& id : windows())
      if (isGameWindow(id)) window_ = id;
    return !window_.empty();
  }

  // Holds a key down until the game reports a frame of scene `n`, then lets
  // it go. The game reads which keys are down once a frame, so a key pressed
  // again counts only after a frame has seen it up: xdotool has delivered the
  // release when it exits, the next frame's start reads it, and the frame
  // after that is the first whose logic ran with the key up.
  //
  // A press the game has not acted on after PRESS_FRAMES of its own frames
  // is let go and made again, and the driver says so on stderr with where
  // the focus was: on a busy machine a press has been seen to be lost
  // while the first frames of the title were shown, and a test must not
  // wait out its limit holding a key nobody reads.
  bool holdUntil(const char* keysym, int n) {
    const std::string wanted = "scene " + std::to_string(n);
    for (const auto end = Clock::now() + WAIT_LIMIT; Clock::now() < end;) {
      if (!focusGame()) return false;
      const int lostBefore = focusLost_;
      std::string why;
      if (!actOnDisplay(xs_, "xdotool keydown " + std::string(keysym), &why)) note(why);
      int frames = 0;
      bool reached = false, ended = false;
      while (!reached && !ended && frames < PRESS_FRAMES && focusLost_ == lostBefore && Clock::now() < end) {
        ended = !running();
        for (const std::string& line : newReports()) {
          ++frames;
          if (line == wanted) reached = true;
        }
        if (!reached && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!actOnDisplay(xs_, "xdotool keyup " + std::string(keysym), &why)) note(why);
      if (reached) return waitFrames(2);
      if (ended) return false;
      if (focusLost_ != lostBefore) {
        note(std::string("the game lost the focus while ") + keysym + " was held for " + wanted +
             "; pressing again");
      } else if (frames >= PRESS_FRAMES) {
        note(std::string(keysym) + " held for " + std::to_string(frames) + " frames without " + wanted +
             "; pressing again (focus on " + focusNow() + ", game window " + window_ + ")");
        if (!waitFrames(2)) return false;
      }
    }
    return false;
  }

  // Types text into the game's window. The characters go into the X
  // server's queue ahead of whatever key comes next, and the game reads them
  // in that order. (Characters no key has need keys of their own first: see
  // mapKeysFor in tests/e2e/keymap.h.)
  void type(const std::string& text) {
    if (!focusGame()) return;
    std::string why;
    if (!actOnDisplay(xs_, "xdotool type '" + text + "'", &why)) note(why);
  }

  // A key held for `frames` of the game's frames and let go, then two
  // frames more, so that the game has seen it down and up again.
  bool tap(const char* keysym, int frames = 3) {
    if (!focusGame()) return false;
    std::string why;
    if (!actOnDisplay(xs_, "xdotool keydown " + std::string(keysym), &why)) note(why);
    const bool seen = waitFrames(frames);
    if (!actOnDisplay(xs_, "xdotool keyup " + std::string(keysym), &why)) note(why);
    return seen && waitFrames(2);
  }

  // A key pressed and let go by one command, then two frames more. The game
  // reads a press whose release comes before its next frame as held for
  // that frame, so the key counts once however long the machine takes to
  // run the command: held for frames by tap, it could outlast a key
  // repeat's delay (the editor's 18 steps) on a busy machine and count twice.
  bool press(const char* keysym) {
    if (!focusGame()) return false;
    std::string why;
    const std::string k(keysym);
    if (!actOnDisplay(xs_, "xdotool keydown " + k + " keyup " + k, &why)) note(why);
    return waitFrames(2);
  }

  // A key that opens something holding up the game's frames (a dialog):
  // down, a moment, up, without waiting on frames.
  bool pressBriefly(const char* keysym) {
    if (!focusGame()) return false;
    std::string why;
    const bool ok = actOnDisplay(xs_, "xdotool keydown " + std::string(keysym), &why);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    actOnDisplay(xs_, "xdotool keyup " + std::string(keysym), &why);
    if (!ok) note(why);
    return ok;
  }

  // The program's visible windows other than the game's own (its dialogs).
  std::vector<std::string> dialogs() const {
    std::vector<std::string> out;
    for (const std::string& id : windows())
      if (id != window_) out.push_back(id);
    return out;
  }
  // Text typed into a dialog's field in place of what it held, then Enter.
  bool typeIntoDialog(const std::string& id, const std::string& text) {
    std::string why;
    const bool ok = actOnDisplay(xs_, "xdotool windowfocus --sync " + id + " key ctrl+a", &why) &&
                    actOnDisplay(xs_, "xdotool windowfocus --sync " + id + " type --delay 40 '" + text + "'", &why) &&
                    actOnDisplay(xs_, "xdotool windowfocus --sync " + id + " key Return", &why);
    if (!ok) note(why);
    focused_ = false;   // the game must be given the focus again
    return ok;
  }

  // The scenes of the frames reported since the last look, without waiting.
  std::vector<int> scenesSoFar() {
    std::vector<int> scenes;
    for (const std::string& line : newReports()) scenes.push_back(std::atoi(line.c_str() + 6));
    return scenes;
  }

  // Gives the game's window the keyboard focus and waits until the game
  // reports having it (see focusGame).
  bool focus() { return focusGame(); }

  // Esc held until the program has ended; its exit status, or -1.
  int quitWithEsc() {
    focusGame();
    onDisplay(xs_, "xdotool keydown Escape");
    for (const auto end = Clock::now() + WAIT_LIMIT; Clock::now() < end && running();)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    onDisplay(xs_, "xdotool keyup Escape");
    return running() ? -1 : exitStatus_;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // The scene reports the game has finished writing since the last call;
  // focus reports met on the way update focused_ and focusLost_.
  std::vector<std::string> newReports() {
    std::vector<std::string> lines;
    std::ifstream in(launch_.stderrPath, std::ios::binary);
    in.seekg(std::streamoff(readUpTo_));
    std::string line;
    while (std::getline(in, line) && !in.eof()) {   // a last line without its newline is still being written
      readUpTo_ += line.size() + 1;
      if (line.rfind("scene ", 0) == 0) lines.push_back(line);
      if (line == "focus in") focused_ = true;
      if (line == "focus out") {
        focused_ = false;
        ++focusLost_;
      }
    }
    return lines;
  }

  // Gives the game's window the keyboard focus and waits until the game
  // reports having it: keys pressed before that may be forgotten with the
  // focus change. False when the game ends first or the limit passes.
  bool focusGame() {
    newReports();
    if (focused_) return true;
    std::string why;
    if (!actOnDisplay(xs_, "xdotool windowfocus --sync " + window_, &why)) note(why);
    for (const auto end = Clock::now() + WAIT_LIMIT; Clock::now() < end;) {
      const bool ended = !running();
      newReports();
      if (focused_) return true;
      if (ended) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    note("the game never reported the focus (focus on " + focusNow() + ", game window " + window_ + ")");
    return false;
  }

  std::string focusNow() const {
    std::string focus = onDisplay(xs_, "xdotool getwindowfocus");
    while (!focus.empty() && focus.back() == '\n') focus.pop_back();
    return focus;
  }

  // Visible windows of the game's class: the question box, the game's own.
  std::vector<std::string> windows() const {
    // Matched by class: xdotool's name search does not see non-Latin titles.
    return outputLines(onDisplay(xs_, "xdotool search --onlyvisible --class pomporo"));
  }
  bool isGameWindow(const std::string& id) const {
    return onDisplay(xs_, "xdotool getwindowgeometry " + id).find("Geometry: 800x600") != std::string::npos;
  }

  // Something that went differently from plan: kept for the failure
  // message and printed at once, so a run that passes still shows it.
  void note(const std::string& what) {
    std::fprintf(stderr, "game driver: %s\n", what.c_str());
    notes_ += what + "\n";
  }

  static constexpr int PRESS_FRAMES = 240;

  XServer& xs_;
  std::string notes_;
  bool focused_ = false;   // the game's last focus report was "focus in"
  int focusLost_ = 0;      // "focus out" reports so far
  Launch launch_;
  pid_t pid_ = -1;
  int exitStatus_ = -1;
  std::string window_;
  size_t readUpTo_ = 0;   // how far the reports in the stderr file have been read
};
