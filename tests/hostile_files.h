// Files no reader should wait on or swallow whole (a pipe with no writer, a
// folder, a 1 GB sparse file, /dev/zero and a link to it), and a way to run
// a program or a call under a deadline, measuring its time and peak memory.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hostile {

struct File {
  std::string name;   // for the test's messages
  std::string path;
};

// Makes the files in `dir` (which must exist); /dev/zero is used as it is.
inline std::vector<File> makeFiles(const std::string& dir) {
  const std::string fifo = dir + "/pipe", folder = dir + "/folder", sparse = dir + "/sparse", zero = dir + "/zero";
  ::mkfifo(fifo.c_str(), 0644);
  ::mkdir(folder.c_str(), 0755);
  const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (::ftruncate(fd, off_t{1} << 30) != 0) {
    }
    ::close(fd);
  }
  ::symlink("/dev/zero", zero.c_str());
  return {{"pipe", fifo}, {"folder", folder}, {"1 GB sparse file", sparse}, {"/dev/zero", "/dev/zero"},
          {"link to /dev/zero", zero}};
}

struct Outcome {
  bool finished = false;   // false: killed at the deadline
  int exitCode = -1;       // when it exited
  int signal = 0;          // when a signal ended it
  double seconds = 0;
  long peakKb = 0;         // the child's peak resident memory
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Forks; the child runs `child` (which never returns) with its output in
// files; the parent waits up to `deadline` seconds, then kills it.
// `whileRunning`, when given, is called once after `after` seconds.
inline Outcome runForked(const std::function<void()>& child, double deadline,
                         const std::function<void(pid_t)>& whileRunning = nullptr, double after = 0) {
  Outcome o;
  char tmpl[] = "/tmp/pomporo-hostile-XXXXXX";
  if (!::mkdtemp(tmpl)) return o;
  const std::string outPath = std::string(tmpl) + "/out", errPath = std::string(tmpl) + "/err";
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return o;
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setpgid(0, 0);
    child();
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  bool called = whileRunning == nullptr;
  for (;;) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const pid_t got = ::wait4(pid, &status, WNOHANG, &usage);
    if (got == pid) {
      o.finished = true;
      o.seconds = t;
      break;
    }
    if (!called && t >= after) {
      whileRunning(pid);
      called = true;
    }
    if (t >= deadline) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      o.seconds = t;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  o.peakKb = usage.ru_maxrss;
  o.out = slurp(outPath);
  o.err = slurp(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  ::rmdir(tmpl);
  return o;
}

// Runs a program (argv[0] a path) under a deadline.
inline Outcome runProgram(const std::vector<std::string>& argv, double deadline,
                          const std::function<void(pid_t)>& whileRunning = nullptr, double after = 0) {
  return runForked(
      [&] {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
      },
      deadline, whileRunning, after);
}

// Runs a call in a forked child under a deadline; its result is the exit code.
inline Outcome runCall(const std::function<int()>& call, double deadline) {
  return runForked([&] { ::_exit(call()); }, deadline);
}

}  // namespace hostile
