// The run of a stage as the records see it: the replay being recorded from
// the stage's load on, the clear time counted in frames of play proper,
// the best time it is measured against, a best run being watched, and the
// ghost of the best run. None of it is read by the rules.
#pragma once

#include <cstdint>

#include "save/records.h"
#include "save/save.h"
#include "stage/world.h"

// The ghost's track: where the best run's player stood in each frame.
constexpr int GHOST_MAX_FRAMES = 36000;
struct GhostTrack {
  int32_t frames;
  float x[GHOST_MAX_FRAMES], y[GHOST_MAX_FRAMES], z[GHOST_MAX_FRAMES], yaw[GHOST_MAX_FRAMES];
};

// What the clear screen says of the time.
constexpr int32_t CLEAR_TIME_NONE = 0;      // nothing (a run not recorded)
constexpr int32_t CLEAR_TIME_SHOWN = 1;     // the time, and the best time before it
constexpr int32_t CLEAR_TIME_RECORD = 2;    // the time, a new record

struct RunState {
  int32_t recording;           // 1 from a stage's load until its result
  uint8_t kind;                // RECORD_STORY or RECORD_CUSTOM
  uint8_t stage;               // story stage 0..24
  int32_t keepsRecords;        // 1 when the run's slot keeps a records file
  uint64_t stageHash;
  int32_t clockFrames;         // frames of play proper so far
  int32_t tickBaseKnown;
  uint32_t bestFrames;         // the stage's best time as the run began (0: none)

  // The clear screen.
  int32_t clearShown;          // CLEAR_TIME_*
  int32_t clearFrames;
  uint32_t clearBest;          // the best the time was measured against (0: none)
  int32_t recordNotSaved;      // 1 when a new best could not be written
  int32_t pageOpened;          // 1 when the run opened a page of the pause screen (it keeps no replay)

  Replay log;                  // this run's actions

  // Watching a best run: the actions come from `watch`, not the player.
  int32_t watching;
  int32_t watchFrame;
  int32_t watchCursor;
  int32_t watchFast;           // 1 while fast-forward is held
  int32_t watchEnded;          // 1 once the player asked to stop
  int32_t watchReturnScene;    // the scene to go back to
  Replay watch;
  int32_t watchPending;        // 1: the next stage load starts the watch
  int32_t watchArmed;          // 1 once every key that ends the watch was let go
  int32_t watchSelected;       // the stage select's choice before the watch
  int32_t watchSaveOnClear;
  SaveSlots watchSlots;        // the slots before the watch, given back after it

  // The title's demo.
  int32_t demo;                // 1 while the watched run is the title's demo
  int32_t titleIdleFrames;     // frames of the title with no action held
  int32_t demoCount;           // demos started so far (they take turns)

  // What the stage select shows of the records (read once per slot).
  int32_t selectLoadedSlot;    // slot + 1 whose records are below; 0: none read
  uint32_t selectBest[25];     // best frames per story stage (0: none)
  int32_t noticeFrames;        // frames left of `notice` on the stage select or a clear screen
  char notice[128];

  // The ghost of the best run (when its replay matched the stage).
  int32_t ghostOn;             // 1: drawn (a key in play toggles it)
  int32_t ghostSetting;        // the options' ghost setting ghostOn last took
  int32_t ghostKeyLatch;
  int32_t watchKeyLatch;       // W on the stage select and the clear screens
  int32_t ghostFrame;          // the run's frame the ghost shows
  GhostTrack ghost;
};

// The digest of the stage as read: its extents, name, time limit, start
// facing and cell bytes. Two stage files that read the same share it.
uint64_t stageHashOf(const World& w);

// Frames as the clear screen shows them: seconds with two decimals.
void formatClearTime(int32_t frames, char* out, int outSize);
