// Asynchronous loading on the desktop (the load states are kept by
// kit_async_core.cpp): while it is on, loads return their handle at once;
// one loader thread reads and decodes the files in the order they were
// queued, and the main thread finishes each load (GPU upload, mixer
// registration) when the game polls. With it off, a load runs to the end
// inside the call.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/kit_core.h"

namespace {
struct Job {
  int handle;
  std::function<bool()> read, finish;
  bool readOk = false;
};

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

void kitLoadStart(int handle, std::function<bool()> read, std::function<bool()> finish) {
  kitLoadBegun(handle);
  if (!kitAsyncEnabled()) {
    const bool ok = runStep(read) && runStep(finish);
    kitLoadEnded(handle, ok ? LOAD_STATE_READY : LOAD_STATE_FAILED);
    return;
  }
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
    const bool ok = job->readOk && runStep(job->finish);
    kitLoadEnded(job->handle, ok ? LOAD_STATE_READY : LOAD_STATE_FAILED);
    delete job;
  }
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
  kitLoadStatesReset();
}
