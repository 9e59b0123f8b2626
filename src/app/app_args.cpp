// The game's command line. With no arguments the game starts as it always
// has; the options find its files elsewhere, and a stage file given by name
// (a file manager's double-click) is played straight away.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "platform/kit.h"

#ifndef POMPORO_VERSION
// The version that --version prints when the build defines none of its own.
#define POMPORO_VERSION "0"
#endif

namespace {

const char* const USAGE =
    "usage: pomporo [--data-dir DIR] [--save-dir DIR] [--edit] [STAGE.pomst]\n"
    "       pomporo --version | --help\n"
    "\n"
    "  STAGE.pomst     play this custom stage straight away (no save slot is used)\n"
    "  --edit          open the stage editor (on STAGE, a .pomst, .map or .txt, if named)\n"
    "  --data-dir DIR  read Data.bin from DIR\n"
    "  --save-dir DIR  keep the save files in DIR (made on the first save)\n"
    "\n"
    "Data.bin is looked for beside the program, then in the installed data folder.\n"
    "Save files stay beside the program when it runs from its build folder, or\n"
    "when that folder is writable and holds save files already; otherwise they\n"
    "go to $XDG_DATA_HOME/pomporo (~/.local/share/pomporo).\n";

// Prints "pomporo: " and the complaint, with `arg` after a space when there is one, then the usage
// text, and gives exit code 2; for example ("unknown option", "-x") prints "pomporo: unknown
// option -x".
int usageError(const char* what, const char* arg) {
  std::fprintf(stderr, "pomporo: %s%s%s\n%s", what, arg ? " " : "", arg ? arg : "", USAGE);
  return 2;
}

// The working directory is the program's own once the game starts, so a
// relative path must be made whole now.
std::string absolute(const char* path) {
  // A path that starts with '/' is kept as it is, and so is any path when the working directory
  // cannot be read.
  if (path[0] == '/') return path;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

int gameMain(int argc, char** argv) {
  std::string dataDir, saveDir, stage;
  bool options = true, edit = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // After "--" no argument is an option any more, so a stage file whose name starts with '-' can
    // still be given.
    if (options && std::strcmp(a, "--") == 0) {
      options = false;
    } else if (options && std::strcmp(a, "--version") == 0) {
      std::printf("pomporo %s\n", POMPORO_VERSION);
      return 0;
    } else if (options && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (options && (std::strcmp(a, "--data-dir") == 0 || std::strcmp(a, "--save-dir") == 0)) {
      // The value is the next argument and must not be empty. The third letter tells the two
      // options apart ('d' in "--data-dir", 's' in "--save-dir"). A repeated option keeps its last
      // value.
      if (i + 1 >= argc || argv[i + 1][0] == 0) return usageError(a, "needs a folder");
      (a[2] == 'd' ? dataDir : saveDir) = absolute(argv[++i]);
    } else if (options && std::strcmp(a, "--edit") == 0) {
      edit = true;
    } else if (options && std::strncmp(a, "--data-dir=", 11) == 0 && a[11] != 0) {
      dataDir = absolute(a + 11);
    } else if (options && std::strncmp(a, "--save-dir=", 11) == 0 && a[11] != 0) {
      saveDir = absolute(a + 11);
    } else if (options && a[0] == '-' && a[1] != 0) {
      return usageError("unknown option", a);
    } else if (!stage.empty()) {
      return usageError("only one stage file, not also", a);
    } else if (a[0] == 0) {
      return usageError("an empty stage file name", nullptr);
    } else {
      stage = absolute(a);
    }
  }
  // An option or stage that was not given is passed on as an empty string.
  resolveGameFolders(dataDir.c_str(), saveDir.c_str());
  return runGame(stage.c_str(), edit);
}
