// Test support for the kit's core: run modes, the drawing switch, the program
// folder override, the virtual clock, the desktop's room, flip counting,
// pixel read-back, screenshots, the close request and the watch on sound and
// file calls. The game never calls these.
#include <stb_image_write.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/kit_core.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"

namespace {
// Read by kitTestReadPixels, which refuses Logic mode; kitTestCoreReset puts Window back.
KitRunMode runMode = KitRunMode::Window;
bool drawingEnabled = true;
std::string programFolder;
// Set by any non-null folder, so an empty string given as the folder still counts as an override,
// while nullptr removes it.
bool programFolderSet = false;
bool virtualClock = false;
int virtualNow = 0;
int totalSlept = 0;
int sleepCalls = 0;
bool closeRequested = false;
int roomW = 0, roomH = 0;   // kitTestSetWindowRoom
std::function<void(int)> flipHook;
int flipCount = 0;
// Files are opened on the loader thread too.
std::atomic<bool> watchingCalls{false};
std::mutex callsLock;
std::vector<KitCall> calls;
}  // namespace

void kitTestSetRunMode(KitRunMode mode) { runMode = mode; }
KitRunMode kitTestRunMode() { return runMode; }

void kitTestSetDrawingEnabled(bool on) { drawingEnabled = on; }
bool kitTestDrawingEnabled() { return drawingEnabled; }

void kitTestSetProgramFolder(const char* dir) {
  programFolderSet = dir != nullptr;
  programFolder = dir ? dir : "";
}
const char* kitTestProgramFolderOverride() { return programFolderSet ? programFolder.c_str() : nullptr; }

// Either switch empties the sleep totals but keeps virtualNow, so virtual time goes on from where
// it stood.
void kitTestUseVirtualClock(bool on) {
  virtualClock = on;
  totalSlept = 0;
  sleepCalls = 0;
}
void kitTestAdvanceClock(int ms) { virtualNow = (virtualNow + ms) & 0x7fffffff; }
int kitTestTotalSleptMs() { return totalSlept; }
int kitTestSleepCalls() { return sleepCalls; }
bool kitTestVirtualClockOn() { return virtualClock; }
int kitTestVirtualNow() { return virtualNow; }
// Sleeps under 1 ms are neither counted nor advance the clock; with the real clock on, longer ones
// are still counted.
void kitTestNoteSleep(int ms) {
  if (ms >= 1) {
    totalSlept += ms;
    sleepCalls++;
    if (virtualClock) kitTestAdvanceClock(ms);
  }
}

void kitTestRequestClose() { closeRequested = true; }
bool kitTestCloseRequested() { return closeRequested; }
void kitTestForgetClose() { closeRequested = false; }

// Width and height are kept or cleared together: (1024, 0) stores 0 x 0, which makes
// kitTestWindowRoom report no override.
void kitTestSetWindowRoom(int w, int h) {
  roomW = w > 0 && h > 0 ? w : 0;
  roomH = w > 0 && h > 0 ? h : 0;
}
bool kitTestWindowRoom(int* w, int* h) {
  // Testing roomW alone is enough because kitTestSetWindowRoom zeroes both at once; on false, *w
  // and *h are left untouched.
  if (roomW == 0) return false;
  *w = roomW;
  *h = roomH;
  return true;
}

void kitTestSetFlipHook(std::function<void(int flip)> hook) { flipHook = std::move(hook); }
int kitTestFlipCount() { return flipCount; }
void kitTestNoteFlip() {
  flipCount++;
  if (flipHook) {
    // The hook may replace itself; keep the running one alive meanwhile.
    std::function<void(int)> hook = flipHook;
    hook(flipCount);
  }
}

bool kitTestReadPixels(std::vector<uint8_t>& rgba) {
  if (runMode == KitRunMode::Logic) return false;
  return kitReadGamePicture(rgba);
}

bool kitTestSaveScreenshot(const char* pngPath) {
  std::vector<uint8_t> rgba;
  // Fails in Logic mode, or when the picture cannot be read, before any file is written.
  if (!kitTestReadPixels(rgba)) return false;
  return stbi_write_png(pngPath, SCREEN_W, SCREEN_H, 4, rgba.data(), SCREEN_W * 4) != 0;
}

// Leaves the call watch alone; kitTestCallsReset clears that under its lock.
void kitTestCoreReset() {
  runMode = KitRunMode::Window;
  drawingEnabled = true;
  programFolder.clear();
  programFolderSet = false;
  virtualClock = false;
  virtualNow = 0;
  totalSlept = 0;
  sleepCalls = 0;
  closeRequested = false;
  roomW = roomH = 0;
  flipHook = nullptr;
  flipCount = 0;
}

void kitTestWatchCalls(bool on) {
  std::lock_guard<std::mutex> hold(callsLock);
  // Clearing and switching on under the lock keeps a note from another thread from landing between
  // the two steps.
  if (on) calls.clear();
  watchingCalls = on;
}

std::vector<KitCall> kitTestWatchedCalls() {
  std::lock_guard<std::mutex> hold(callsLock);
  return calls;
}

void kitTestNoteCall(KitCallKind kind, int handle, int value) {
  // The unlocked check skips the lock while the watch is off; the check is repeated under the lock
  // because the watch may be switched off in between.
  if (!watchingCalls) return;
  std::lock_guard<std::mutex> hold(callsLock);
  if (watchingCalls) calls.push_back({kind, handle, value});
}

void kitTestCallsReset() {
  std::lock_guard<std::mutex> hold(callsLock);
  watchingCalls = false;
  calls.clear();
}
