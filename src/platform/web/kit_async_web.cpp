// Asynchronous loading in a web page (the load states are kept by
// kit_async_core.cpp). A page has one thread: while
// asynchronous loading is on, loads return their handle at once and are
// queued; each poll (getAsyncLoadCount, processMessage, screenFlip) reads and
// decodes queued files in their order for a few milliseconds, so a loading
// screen keeps moving. Sounds are decoded by the browser in the background:
// their loads end when it reports back (kitWebDeferLoad, kitWebSettleLoad).
// With asynchronous loading off, a load runs inside the call, save for such
// a browser step.
#include <emscripten.h>

#include <deque>

#include "platform/kit_core.h"
#include "platform/web/kit_web.h"

namespace {
struct Job {
  int handle;
  std::function<bool()> read, finish;
};

// Reading stops for this poll once this much time has gone: two frames of
// a 60 Hz display, so the loading screen still moves at 30 frames a second
// or more while loading takes as few of the browser's frames as it can (each
// frame costs the page more than its own work: compositing, and drawing on
// a machine without a graphics card).
constexpr double SLICE_MS = 30.0;

std::deque<Job> queue;
bool deferring = false;    // the finish step running now deferred its load

// Runs one load's steps; false when one failed.
int runLoad(Job& job) {
  deferring = false;
  const bool ok = (!job.read || job.read()) && (!job.finish || job.finish());
  if (ok && deferring) return LOAD_STATE_LOADING;
  return ok ? LOAD_STATE_READY : LOAD_STATE_FAILED;
}
}  // namespace

void kitLoadStart(int handle, std::function<bool()> read, std::function<bool()> finish) {
  Job job{handle, std::move(read), std::move(finish)};
  kitLoadBegun(handle);
  if (kitAsyncEnabled()) {
    queue.push_back(std::move(job));
    return;
  }
  kitLoadEnded(handle, runLoad(job));
}

void kitWebDeferLoad(int) { deferring = true; }

void kitWebSettleLoad(int handle, bool ok) {
  if (getHandleLoadState(handle) != LOAD_STATE_LOADING) return;
  kitLoadEnded(handle, ok ? LOAD_STATE_READY : LOAD_STATE_FAILED);
}

void kitAsyncPump() {
  const double start = emscripten_get_now();
  while (!queue.empty() && emscripten_get_now() - start < SLICE_MS) {
    Job job = std::move(queue.front());
    queue.pop_front();
    kitLoadEnded(job.handle, runLoad(job));
  }
}

void kitAsyncEnd() {
  queue.clear();
  kitLoadStatesReset();
}
