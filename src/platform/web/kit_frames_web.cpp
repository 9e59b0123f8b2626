// The browser's frame loop. A page may not block: the program's main loop
// (runMainLoop) is a turn that the browser calls once per animation frame,
// and the page shows the canvas between two turns.
//
// A turn that waits for the player, as the file prompt does, yields to the
// browser (the build's ASYNCIFY option lets the functions it lists wait for
// the page): the browser's frames skip the turn until it is over. A flip or
// a sleep outside runMainLoop's turns would wait the same way, but only in
// functions built to pause: the game makes none (see cmake/web.cmake).
//
// The page's test driver can hold the game after a chosen flip: set
// Module.kitHoldAt to a flip count (0: the next one), wait for
// Module.kitHeld, act (press keys, read the picture), then call
// Module.kitResume().
#include "platform/kit.h"
#include "platform/kit_window_core.h"
#include "platform/web/kit_web.h"

namespace {
KitMainLoop mainLoop{};
bool looping = false;

EM_ASYNC_JS(void, nextAnimationFrame, (int flips), {
  await new Promise(resolve => requestAnimationFrame(() => resolve()));
  if (Module.kitHoldAt !== undefined && flips >= Module.kitHoldAt) {
    Module.kitHoldAt = undefined;
    await new Promise(resolve => {
      Module.kitResume = () => {
        Module.kitHeld = false;
        Module.kitResume = undefined;
        resolve();
      };
      Module.kitHeld = true;
    });
  }
});

EM_ASYNC_JS(void, waitMs, (int ms), { await new Promise(resolve => setTimeout(resolve, ms)); });

// Calls _kitWebTurn at every animation frame until the loop is over, save
// while the last turn still waits for the page or the driver holds the game.
EM_JS(void, startAnimationLoop, (), {
  const tick = () => {
    if (Module.kitLoopOver) return;
    requestAnimationFrame(tick);
    if (typeof Asyncify !== 'undefined' && Asyncify.currData) return;
    if (Module.kitHeld) return;
    if (Module.kitHoldAt !== undefined && _kitWebFlipCount() >= Module.kitHoldAt) {
      Module.kitHoldAt = undefined;
      Module.kitResume = () => {
        Module.kitHeld = false;
        Module.kitResume = undefined;
      };
      Module.kitHeld = true;
      return;
    }
    _kitWebTurn();
  };
  requestAnimationFrame(tick);
});

EM_JS(void, stopAnimationLoop, (), { Module.kitLoopOver = true; });
}  // namespace

void kitWebWaitFrame() {
  if (looping) return;   // the turn ends with the frame; the browser calls the next
  nextAnimationFrame(kitTestFlipCount());
  kitWebBeginTurn();
}

void kitWebSleep(int ms) { waitMs(ms); }

// Under Node there are no animation frames: the loop runs as on the desktop.
bool kitHandOverMainLoop(const KitMainLoop& loop) {
  if (!kitWebInPage()) return false;
  mainLoop = loop;
  looping = true;
  startAnimationLoop();
  return true;
}

extern "C" EMSCRIPTEN_KEEPALIVE void kitWebTurn() {
  if (!looping) return;
  kitWebBeginTurn();
  if (mainLoop.turn(mainLoop.data)) return;
  looping = false;
  stopAnimationLoop();
  emscripten_force_exit(mainLoop.finish(mainLoop.data));
}
