// The game's helper programs (the stage tool beside the game's program, or
// on the PATH), run in the background with their standard output kept, so
// that a long job never holds up a frame.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_internal.h"

extern char** environ;

int programCanEnd() { return 1; }

namespace {

struct Helper {
  pid_t pid = -1;
  int out = -1;            // the read end of its standard output
  std::string output;
  bool ended = false;
  int code = -1;
};
std::map<int, Helper> helpers;
int nextHandle = 1;

void drain(Helper& h) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(h.out, buffer, sizeof buffer);
    if (n > 0) {
      // Only the end matters to the caller; a runaway program cannot fill memory.
      h.output.append(buffer, static_cast<size_t>(n));
      if (h.output.size() > (1u << 20)) h.output.erase(0, h.output.size() - (1u << 19));
      continue;
    }
    break;
  }
}

}  // namespace

int startHelperProgram(const char* name, const char* const* args, int argCount) {
  if (!name || !*name || argCount < 0) return -1;
  std::string path = kitProgramFolder();
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  if (::access(path.c_str(), X_OK) != 0) path = name;   // then the PATH
  // Close-on-exec: a second helper started while this one runs must not
  // hold this one's pipe (its end would never be seen). The child's own
  // standard output is a dup2 of the write end, which keeps it open.
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name));
  for (int i = 0; i < argCount; ++i) argv.push_back(const_cast<char*>(args[i]));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int r = path == name ? posix_spawnp(&pid, name, &actions, nullptr, argv.data(), environ)
                             : posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (r != 0) {
    ::close(pipeEnds[0]);
    return -1;
  }
  ::fcntl(pipeEnds[0], F_SETFL, ::fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
  const int handle = nextHandle++;
  Helper& h = helpers[handle];
  h.pid = pid;
  h.out = pipeEnds[0];
  return handle;
}

int pollHelperProgram(int handle, int* code, char* output, int outputSize) {
  auto it = helpers.find(handle);
  if (it == helpers.end()) return -1;
  Helper& h = it->second;
  if (!h.ended) {
    drain(h);
    int status = 0;
    const pid_t r = ::waitpid(h.pid, &status, WNOHANG);
    if (r == 0) return 0;
    drain(h);
    h.ended = true;
    h.code = r == h.pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(h.out);
    h.out = -1;
  }
  if (code) *code = h.code;
  if (output && outputSize > 0) {
    // The end of the output, which holds the result.
    const size_t keep = std::min(h.output.size(), static_cast<size_t>(outputSize - 1));
    h.output.copy(output, keep, h.output.size() - keep);
    output[keep] = 0;
  }
  return 1;
}

void stopHelperProgram(int handle) {
  auto it = helpers.find(handle);
  if (it == helpers.end()) return;
  Helper& h = it->second;
  if (!h.ended) {
    ::kill(h.pid, SIGKILL);
    ::waitpid(h.pid, nullptr, 0);
    ::close(h.out);
  }
  helpers.erase(it);
}
