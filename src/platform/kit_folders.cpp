// The game's folders: the running program's folder, the folder Data.bin is
// read from, the save folder and the settings folder, and where the file
// chooser starts. The rules live in pickGameFolders; this file gathers the
// facts they need from the process, its environment and the build.
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/game_folders.h"
#include "platform/kit.h"
#include "platform/kit_core.h"
#include "platform/kit_internal.h"

// Set by the build for this file alone: the build tree's bin/ folder, and
// where an install puts Data.bin, both from the installed programs' folders
// and as an absolute path.
#ifndef POMPORO_BUILD_BIN_DIR
#define POMPORO_BUILD_BIN_DIR ""
#endif
#ifndef POMPORO_DATA_FROM_GAMEDIR
#define POMPORO_DATA_FROM_GAMEDIR ""
#endif
#ifndef POMPORO_DATA_FROM_BINDIR
#define POMPORO_DATA_FROM_BINDIR ""
#endif
#ifndef POMPORO_INSTALLED_DATA_DIR
#define POMPORO_INSTALLED_DATA_DIR ""
#endif
#ifndef POMPORO_PACKAGE_DATA_DIR
#define POMPORO_PACKAGE_DATA_DIR ""
#endif

namespace {

bool resolved = false;
GameFolders folders;

bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool sameFolder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string joined(const std::string& folder, const char* name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string absolutePath(const char* path) {
  if (path == nullptr || *path == 0) return "";
  if (path[0] == '/') return withoutTrailingSlash(path);
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return withoutTrailingSlash(path);
  return withoutTrailingSlash(joined(cwd, path));
}

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string homeFolder() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

// XDG base folders count only when absolute; otherwise the home fallback.
std::string xdgBase(const std::string& value, const std::string& home, const char* fallback) {
  if (!value.empty() && value[0] == '/') return withoutTrailingSlash(value);
  if (home.empty()) return "";
  return joined(withoutTrailingSlash(home), fallback);
}

bool holdsSaveFile(const std::string& folder) {
  for (const char* name : {"save1.dat", "save2.dat", "save3.dat"})
    if (isFile(joined(folder, name))) return true;
  return false;
}

}  // namespace

GameFolders pickGameFolders(const FolderFacts& f) {
  GameFolders g;
  g.data = f.programFolder;
  g.dataBesideProgram = true;
  if (!f.dataOverride.empty()) {
    g.data = f.dataOverride;
    g.dataBesideProgram = sameFolder(f.dataOverride, f.programFolder);
  } else if (!isFile(joined(f.programFolder, "Data.bin"))) {
    for (const std::string& candidate : f.installedDataFolders) {
      if (!candidate.empty() && isFile(joined(candidate, "Data.bin"))) {
        g.data = candidate;
        g.dataBesideProgram = false;
        break;
      }
    }
  }

  const std::string dataHome = xdgBase(f.xdgDataHome, f.home, ".local/share");
  if (!f.saveOverride.empty()) {
    g.save = f.saveOverride;
  } else if (f.programIsBuild ||
             (::access(f.programFolder.c_str(), W_OK) == 0 && holdsSaveFile(f.programFolder))) {
    g.save = f.programFolder;
  } else if (!dataHome.empty()) {
    g.save = joined(dataHome, "pomporo");
  } else {
    g.save = f.programFolder;
  }

  const std::string configHome = xdgBase(f.xdgConfigHome, f.home, ".config");
  g.config = configHome.empty() ? "" : joined(configHome, "pomporo");
  return g;
}

int makeFolderPrivate(const std::string& folder) {
  if (folder.empty()) return -1;
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : -1;
  // Each missing component in turn, from the top; existing ones are kept.
  for (size_t at = folder.find('/', 1); ; at = folder.find('/', at + 1)) {
    const std::string part = at == std::string::npos ? folder : folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    if (at == std::string::npos) break;
  }
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

std::string kitProgramFolder() {
  if (const char* dir = kitTestProgramFolderOverride()) return withoutTrailingSlash(dir);
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = 0;
  std::string folder = path;
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return "";
  folder.resize(slash == 0 ? 1 : slash);
  return folder;
}

std::string kitWorkingFolder() { return resolved ? folders.data : kitProgramFolder(); }

void resolveGameFolders(const char* dataOverride, const char* saveOverride) {
  FolderFacts f;
  f.programFolder = kitProgramFolder();
  // A program folder set by a test stands in for the build folder.
  f.programIsBuild = kitTestProgramFolderOverride() != nullptr || sameFolder(f.programFolder, POMPORO_BUILD_BIN_DIR);
  for (const char* rel : {POMPORO_DATA_FROM_GAMEDIR, POMPORO_DATA_FROM_BINDIR})
    if (*rel) f.installedDataFolders.push_back(joined(f.programFolder, rel));
  if (*POMPORO_INSTALLED_DATA_DIR) f.installedDataFolders.push_back(POMPORO_INSTALLED_DATA_DIR);
  // The package's data folder, where the .deb of this build puts Data.bin.
  if (*POMPORO_PACKAGE_DATA_DIR && std::string(POMPORO_PACKAGE_DATA_DIR) != POMPORO_INSTALLED_DATA_DIR)
    f.installedDataFolders.push_back(POMPORO_PACKAGE_DATA_DIR);
  f.dataOverride = absolutePath(dataOverride);
  f.saveOverride = absolutePath(saveOverride);
  f.xdgDataHome = environment("XDG_DATA_HOME");
  f.xdgConfigHome = environment("XDG_CONFIG_HOME");
  f.home = homeFolder();
  folders = pickGameFolders(f);
  resolved = true;
}

const char* gameSaveFolder() { return resolved ? folders.save.c_str() : ""; }
int gameDataBesideProgram() { return resolved ? (folders.dataBesideProgram ? 1 : 0) : 1; }
const char* gameConfigFolder() {
  if (resolved) return folders.config.c_str();
  static std::string config;
  config = xdgBase(environment("XDG_CONFIG_HOME"), homeFolder(), ".config");
  if (!config.empty()) config = joined(config, "pomporo");
  return config.c_str();
}

int makeGameSaveFolder() {
  if (!resolved || folders.save.empty()) return 0;
  return makeFolderPrivate(folders.save);
}

std::string kitDialogStartFolder() {
  const std::string program = kitProgramFolder();
  struct stat st;
  if (program.empty() || ::stat(program.c_str(), &st) != 0) return "";
  if (st.st_uid == ::geteuid()) return "";   // the player's own folder: the chooser's usual start
  return homeFolder();
}

void kitFoldersReset() {
  resolved = false;
  folders = GameFolders{};
}
