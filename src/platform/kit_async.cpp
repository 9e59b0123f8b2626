// Asynchronous loading: while it is on, loads return their handle at once;
// one loader thread reads and decodes the files in the order they were
// queued, and the main thread finishes each load (GPU upload, mixer
// registration) when the game polls. With it off, a load runs to the end
// inside the call.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/kit_core.h"

namespace {
struct Job {
  int handle;
  std::function<bool()> read, finish;
  bool readOk = false;
};

bool asyncOn = false;
std::unordered_map<int, int> loadStates;   // main thread only
int pending = 0;                           // loads queued and not finished

std::mutex lock;
std::condition_variable wake;
std::deque<Job*> toRead;     // guarded by lock
std::deque<Job*> toFinish;   // guarded by lock
bool stopping = false;       // guarded by lock
std::thread worker;

// Library code may throw (allocation failures, parser errors); a throwing
// step is a failed load.
bool runStep(const std::function<bool()>& step) {
  try {
    return step ? step() : true;
  } catch (...) {
    return false;
  }
}

void workerMain() {
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock<std::mutex> l(lock);
      wake.wait(l, [] { return stopping || !toRead.empty(); });
      if (stopping) return;
      job = toRead.front();
      toRead.pop_front();
    }
    job->readOk = runStep(job->read);
    std::lock_guard<std::mutex> l(lock);
    toFinish.push_back(job);
  }
}
}  // namespace

void setUseAsyncLoad(int on) { asyncOn = on != 0; }
bool kitAsyncEnabled() { return asyncOn; }

void kitLoadStart(int handle, std::function<bool()> read, std::function<bool()> finish) {
  if (!asyncOn) {
    loadStates[handle] = LOAD_STATE_LOADING;
    bool ok = runStep(read) && runStep(finish);
    loadStates[handle] = ok ? LOAD_STATE_READY : LOAD_STATE_FAILED;
    return;
  }
  loadStates[handle] = LOAD_STATE_LOADING;
  pending++;
  Job* job = new Job{handle, std::move(read), std::move(finish)};
  {
    std::lock_guard<std::mutex> l(lock);
    toRead.push_back(job);
    if (!worker.joinable()) {
      stopping = false;
      worker = std::thread(workerMain);
    }
  }
  wake.notify_one();
}

void kitAsyncPump() {
  std::deque<Job*> done;
  {
    std::lock_guard<std::mutex> l(lock);
    done.swap(toFinish);
  }
  for (Job* job : done) {
    bool ok = job->readOk && runStep(job->finish);
    loadStates[job->handle] = ok ? LOAD_STATE_READY : LOAD_STATE_FAILED;
    pending--;
    delete job;
  }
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

void kitAsyncEnd() {
  {
    std::lock_guard<std::mutex> l(lock);
    stopping = true;
  }
  wake.notify_all();
  if (worker.joinable()) worker.join();
  std::lock_guard<std::mutex> l(lock);
  for (Job* j : toRead) delete j;
  for (Job* j : toFinish) delete j;
  toRead.clear();
  toFinish.clear();
  stopping = false;
  loadStates.clear();
  pending = 0;
  asyncOn = false;
}
