// The game's folders in a web page. The page puts Data.bin in /game (packed
// beside the program and unpacked into memory before it starts) and keeps
// the save files in /save, a folder the page fills from the browser's
// database (IndexedDB) before the game starts. Writes there are stored back
// once the frame that made them is over, so a save outlives the page and the
// browser. Under Node (pomporo-sim) the program's folder is the working
// directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/game_folders.h"
#include "platform/kit.h"
#include "platform/kit_core.h"
#include "platform/kit_internal.h"
#include "platform/web/kit_web.h"

namespace {

constexpr const char* PAGE_DATA_FOLDER = "/game";
constexpr const char* PAGE_SAVE_FOLDER = "/save";

bool resolved = false;
std::string dataFolder, saveFolder;

std::string workingDirectory() {
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) ? cwd : "";
}

// Stores the save folder in the database after the running frame; one store
// at a time, and a write during a store is stored by another after it.
EM_JS(void, storeSavesSoon, (), {
  const s = Module.kitSaves || (Module.kitSaves = {busy: false, again: false, stored: 0});
  if (s.busy) {
    s.again = true;
    return;
  }
  s.busy = true;
  setTimeout(() => FS.syncfs(false, err => {
    s.busy = false;
    if (err) console.error('pomporo: the saves could not be stored in the browser: ' + err);
    else s.stored++;
    if (s.again) {
      s.again = false;
      _kitWebStoreSavesAgain();
    }
  }), 0);
});

std::string absolutePath(const char* path) {
  if (!path || !*path) return "";
  if (path[0] == '/') return path;
  return workingDirectory() + "/" + path;
}

}  // namespace

void kitWebNoteSaveWrite() {
  if (kitWebInPage()) storeSavesSoon();
}

extern "C" EMSCRIPTEN_KEEPALIVE void kitWebStoreSavesAgain() { kitWebNoteSaveWrite(); }

std::string kitProgramFolder() {
  if (const char* dir = kitTestProgramFolderOverride()) return dir;
  return kitWebInPage() ? PAGE_DATA_FOLDER : workingDirectory();
}

std::string kitWorkingFolder() { return resolved ? dataFolder : kitProgramFolder(); }

void resolveGameFolders(const char* dataOverride, const char* saveOverride) {
  dataFolder = dataOverride && *dataOverride ? absolutePath(dataOverride) : kitProgramFolder();
  if (saveOverride && *saveOverride) saveFolder = absolutePath(saveOverride);
  else saveFolder = kitWebInPage() ? PAGE_SAVE_FOLDER : kitProgramFolder();
  resolved = true;
}

const char* gameSaveFolder() { return resolved ? saveFolder.c_str() : ""; }
int gameDataBesideProgram() { return 1; }
// The settings file lives beside the saves. The game asks for this folder as
// it reads or writes its settings: the folder is stored after the frame, as
// after a save.
const char* gameConfigFolder() {
  if (resolved) kitWebNoteSaveWrite();
  return gameSaveFolder();
}

int makeGameSaveFolder() {
  // The game is about to write a save: it is stored once the frame is over.
  kitWebNoteSaveWrite();
  if (!resolved || saveFolder.empty()) return 0;
  struct stat st;
  if (::stat(saveFolder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : -1;
  return ::mkdir(saveFolder.c_str(), 0700) == 0 ? 0 : -1;
}

std::string kitDialogStartFolder() { return ""; }

void kitFoldersReset() {
  resolved = false;
  dataFolder.clear();
  saveFolder.clear();
}
