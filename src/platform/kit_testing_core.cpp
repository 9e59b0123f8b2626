// Test support for the kit's core: run modes, the drawing switch, the program
// folder override, the virtual clock, flip counting, pixel read-back,
// screenshots and the close request. The game never calls these.
#include <stb_image_write.h>

#include <string>

#include "platform/kit_core.h"

namespace {
KitRunMode runMode = KitRunMode::Window;
bool drawingEnabled = true;
std::string programFolder;
bool programFolderSet = false;
bool virtualClock = false;
int virtualNow = 0;
int totalSlept = 0;
int sleepCalls = 0;
bool closeRequested = false;
std::function<void(int)> flipHook;
int flipCount = 0;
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
  if (!kitTestReadPixels(rgba)) return false;
  return stbi_write_png(pngPath, SCREEN_W, SCREEN_H, 4, rgba.data(), SCREEN_W * 4) != 0;
}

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
  flipHook = nullptr;
  flipCount = 0;
}
