// The three save slots in memory and their 39-byte save files
// ("save1.dat" .. "save3.dat" in the kit's save folder).
#pragma once

#include <cstdint>

constexpr int32_t SAVE_CREATE = 0;
constexpr int32_t SAVE_READ = 1;
constexpr int32_t SAVE_WRITE = 2;
constexpr int SLOT_NAME_UNITS = 12;

// The slots in memory.
struct SaveSlots {
  int32_t saveSlot;                          // 0..2, the slot in use
  char16_t slotName[3][SLOT_NAME_UNITS];     // up to 10 characters and a zero unit
  int8_t slotProgress[3];                    // story stages cleared, 0..25
  int32_t slotCakes[3];                      // cakes eaten over all play
};

constexpr int32_t SAVE_OK = 0;
constexpr int32_t SAVE_BAD_FILE = -1;   // a file read with a wrong magic or version

// SAVE_CREATE, SAVE_READ or SAVE_WRITE on slot 0..2; anything else does
// nothing. Returns SAVE_BAD_FILE when the slot's file has a wrong magic or
// version on reading (the slot is then left as it was), else SAVE_OK; a
// file that cannot be written is reported on standard error only.
int32_t saveSlotFile(SaveSlots& slots, int32_t mode, int32_t slot);
// 1 when the slot's file cannot be opened for reading and updating, -1 when it
// can, 0 for a slot outside 0..2.
int32_t saveFileMissing(int32_t slot);

