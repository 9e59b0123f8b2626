// The rules that pick the game's folders: where Data.bin is read from, where
// the save files go and where a settings file would live. They are kept apart
// from the process that asks (kit_folders.cpp gathers the facts from the
// environment and the running program), so that tests can feed them facts.
#pragma once

#include <string>
#include <vector>

struct FolderFacts {
  std::string programFolder;                       // the running program's folder, absolute
  bool programIsBuild = false;                     // that folder is the build tree's bin/
  std::vector<std::string> installedDataFolders;   // where an install puts Data.bin, first wins
  std::string dataOverride, saveOverride;          // --data-dir, --save-dir; "" when not given
  std::string xdgDataHome, xdgConfigHome, home;    // from the environment; "" when unset
};

struct GameFolders {
  // Holds Data.bin: the override, else the program's folder when Data.bin
  // lies there, else the first installed data folder that holds it, else the
  // program's folder (where the game then reports it missing).
  std::string data;
  bool dataBesideProgram = true;   // `data` is the program's own folder
  // The save files: the override; else the program's folder when it is the
  // build folder, or is writable and already holds a save file; else
  // $XDG_DATA_HOME/pomporo, or ~/.local/share/pomporo when that is unset or
  // not absolute. The program's folder when no home is known at all.
  std::string save;
  // $XDG_CONFIG_HOME/pomporo, or ~/.config/pomporo ("" when no home is known).
  std::string config;
};

GameFolders pickGameFolders(const FolderFacts& facts);

// Makes `folder` and any missing parents with mode 0700 (those that exist are
// left as they are). 0 when the folder exists afterwards, -1 otherwise.
int makeFolderPrivate(const std::string& folder);
