// The load states of every handle, whichever loader (a thread on the
// desktop, slices of the page's frames in a browser) does the loading.
#include <unordered_map>

#include "platform/kit.h"
#include "platform/kit_internal.h"

namespace {
bool asyncOn = false;
std::unordered_map<int, int> loadStates;   // main thread only
int pending = 0;                           // loads begun and not ended
}  // namespace

void setUseAsyncLoad(int on) { asyncOn = on != 0; }
bool kitAsyncEnabled() { return asyncOn; }

void kitLoadBegun(int handle) {
  loadStates[handle] = LOAD_STATE_LOADING;
  pending++;
}

void kitLoadEnded(int handle, int state) {
  loadStates[handle] = state;
  if (state != LOAD_STATE_LOADING) pending--;
}

void kitLoadStatesReset() {
  loadStates.clear();
  pending = 0;
  asyncOn = false;
}

int getAsyncLoadCount() {
  kitAsyncPump();
  return pending;
}

// No pump here: a check that walks many handles must see them all as of one
// moment, or a later load could be seen failing before an earlier one.
int getHandleLoadState(int handle) {
  auto it = loadStates.find(handle);
  return it == loadStates.end() ? LOAD_STATE_FAILED : it->second;
}
