// The browser's frame loop. A page may not block: every frame ends by giving
// control back to the browser, which shows the canvas and calls again at its
// next animation frame.
//
// For now the game's own loops run unchanged and yield at every flip and
// every pacing wait (the build's ASYNCIFY option lets C code wait for the
// browser this way).
//
// The page's test driver can hold the game after a chosen flip: set
// Module.kitHoldAt to a flip count, wait for Module.kitHeld, act (press keys,
// read the picture), then call Module.kitResume().
#include "platform/kit_core.h"
#include "platform/web/kit_web.h"

namespace {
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
}  // namespace

void kitWebWaitFrame() {
  nextAnimationFrame(kitTestFlipCount());
  kitWebBeginTurn();
}

void kitWebSleep(int ms) { waitMs(ms); }
