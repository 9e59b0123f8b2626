// The three save slots in memory, what is known of their 39-byte save files
// ("save1.dat" .. "save3.dat" in the kit's save folder), and reading and
// writing those files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t SAVE_CREATE = 0;
constexpr int32_t SAVE_READ = 1;
constexpr int32_t SAVE_WRITE = 2;
constexpr int SLOT_NAME_UNITS = 12;

// What the last read or write found in a slot's file.
constexpr int32_t SLOT_EMPTY = 0;       // no file
constexpr int32_t SLOT_IN_USE = 1;      // a good record
constexpr int32_t SLOT_DAMAGED = 2;     // not a good record; see saveBackupName
constexpr int32_t SLOT_UNREADABLE = 3;  // there, but it cannot be read

constexpr int SAVE_BACKUP_NAME_BYTES = 24;

// The slots in memory, and what the save layer knows of their files.
struct SaveSlots {
  int32_t saveSlot;                          // 0..2, the slot in use
  char16_t slotName[3][SLOT_NAME_UNITS];     // up to 10 characters and a zero unit
  int8_t slotProgress[3];                    // story stages cleared, 0..25
  int32_t slotCakes[3];                      // cakes eaten over all play

  int32_t fileStatus[3];                     // SLOT_EMPTY .. SLOT_UNREADABLE
  char fileBackup[3][SAVE_BACKUP_NAME_BYTES];// the copy of a damaged file's bytes ("" for none)
  int32_t writeFailed[3];                    // 1 while the slot's last create or write failed
  uint64_t filesFolder;                      // the save folder the file facts were found in (a digest)
  int32_t folderTaken;                       // 1 when another copy of the game holds the save folder
};

// SAVE_CREATE, SAVE_READ or SAVE_WRITE on slot 0..2; anything else does nothing.
// Reading never ends the program: a file that is not a whole, valid record
// leaves the slot empty in memory and marks it damaged (its bytes are copied
// to "saveN.dat.bad" first), one that cannot be read marks it unreadable.
// Writing replaces the file atomically; a failed write leaves the old file
// as it was and is remembered (saveWriteFailed). A file is never replaced
// unless this program read it as a good record, or read it as damaged and
// kept its bytes, and the player then started the slot anew.
void saveSlotFile(SaveSlots& slots, int32_t mode, int32_t slot);
// 1 when picking the slot starts a new save (no file, or a damaged one whose
// bytes are kept), -1 when it holds a save to play on, 0 when it can be
// neither (unreadable, or damaged with no copy kept) or for a slot outside 0..2.
int32_t saveFileMissing(SaveSlots& slots, int32_t slot);

int32_t saveSlotStatus(const SaveSlots& slots, int32_t slot);
// The file that keeps a damaged slot's bytes ("save1.dat.bad", ...), or
// nullptr when none could be written (the slot then stays as it is).
const char* saveBackupName(const SaveSlots& slots, int32_t slot);
// 1 when the slot's last create or write failed; 0 once one succeeds.
int32_t saveWriteFailed(const SaveSlots& slots, int32_t slot);
// True when another running copy of the game holds the save folder: this copy
// then writes no save file for as long as it runs in that folder.
bool saveFolderTaken(const SaveSlots& slots);
// The slot's file name, "save1.dat" .. "save3.dat" ("" outside 0..2).
const char* saveFileName(int32_t slot);

// The first copy of the game that touches a save folder locks it for as long
// as it runs (a lock of the process, like an open file). Lets it go, as at
// program start.
void releaseSaveFolderLock();

// Other files of the save folder, by name (the records files beside the
// save files). Reading: 1 with the whole file in `bytes`, 0 when there is
// none, -1 when it cannot be read or is larger than `cap`.
int32_t readSaveFolderFile(const char* name, size_t cap, std::vector<uint8_t>& bytes);
// Replaces the file atomically, as the saves are written; false (the old
// file as it was) when it cannot be written or another copy of the game
// holds the save folder.
bool writeSaveFolderFile(const char* name, const uint8_t* bytes, size_t n);
// Keeps a damaged file's bytes beside it as the saves' are: "NAME.bad", or
// "NAME.bad2" .. "NAME.bad9" when an older copy with other bytes is there
// (a copy with the same bytes serves). The name of the copy; "" when none
// could be made (no room, more than `limit` bytes, another copy of the game
// holds the folder).
std::string keepDamagedSaveFolderFile(const char* name, const std::vector<uint8_t>& bytes, size_t limit);
