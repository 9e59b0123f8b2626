// Asynchronous loading in a web page. A page has one thread: while
// asynchronous loading is on, loads return their handle at once and are
// queued; each poll (getAsyncLoadCount, processMessage, screenFlip) reads and
// decodes queued files in their order for a few milliseconds, so a loading
// screen keeps moving. Sounds are decoded by the browser in the background:
// their loads end when it reports back (kitWebDeferLoad, kitWebSettleLoad).
// With asynchronous loading off, a load runs inside the call, save for such
// a browser step.
#include <emscripten.h>

#include <deque>
#include <unordered_map>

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

bool asyncOn = false;
std::unordered_map<int, int> loadStates;
std::deque<Job> queue;
int pending = 0;           // loads queued or deferred, not finished
bool deferring = false;    // the finish step running now deferred its load

// Runs one load's steps; false when one failed.
int runLoad(Job& job) {
  deferring = false;
  const bool ok = (!job.read || job.read()) && (!job.finish || job.finish());
  if (ok && deferring) return LOAD_STATE_LOADING;
  return ok ? LOAD_STATE_READY : LOAD_STATE_FAILED;
}
}  // namespace

void setUseAsyncLoad(int on) { asyncOn = on != 0; }
bool kitAsyncEnabled() { return asyncOn; }

void kitLoadStart(int handle, std::function<bool()> read, std::function<bool()> finish) {
  Job job{handle, std::move(read), std::move(finish)};
  loadStates[handle] = LOAD_STATE_LOADING;
  pending++;
  if (asyncOn) {
    queue.push_back(std::move(job));
    return;
  }
  const int state = runLoad(job);
  loadStates[handle] = state;
  if (state != LOAD_STATE_LOADING) pending--;
}

void kitWebDeferLoad(int) { deferring = true; }

void kitWebSettleLoad(int handle, bool ok) {
  auto it = loadStates.find(handle);
  if (it == loadStates.end() || it->second != LOAD_STATE_LOADING) return;
  it->second = ok ? LOAD_STATE_READY : LOAD_STATE_FAILED;
  pending--;
}

void kitAsyncPump() {
  const double start = emscripten_get_now();
  while (!queue.empty() && emscripten_get_now() - start < SLICE_MS) {
    Job job = std::move(queue.front());
    queue.pop_front();
    const int state = runLoad(job);
    loadStates[job.handle] = state;
    if (state != LOAD_STATE_LOADING) pending--;
  }
}

int getAsyncLoadCount() {
  kitAsyncPump();
  return pending;
}

int getHandleLoadState(int handle) {
  auto it = loadStates.find(handle);
  return it == loadStates.end() ? LOAD_STATE_FAILED : it->second;
}

void kitAsyncEnd() {
  queue.clear();
  loadStates.clear();
  pending = 0;
  asyncOn = false;
}
