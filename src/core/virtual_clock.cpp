#include "core/virtual_clock.h"

#include <thread>

namespace trevlomax {

namespace {
thread_local bool tIsWorker = false;
}

uint64_t VirtualClock::NowMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void VirtualClock::WorkerStarting() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++workers_;
}

void VirtualClock::WorkerRunning() { tIsWorker = true; }

void VirtualClock::WorkerEnded() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tIsWorker = false;
    --workers_;
  }
  cv_.notify_all();
}

void VirtualClock::SleepMs(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!tIsWorker) {
    sleeps.push_back(ms);
    now_ += ms;
    cv_.notify_all();
    return;
  }
  const uint64_t wake = now_ + ms;
  ++sleepingWorkers_;
  if (wake < nextWake_) nextWake_ = wake;
  cv_.notify_all();
  cv_.wait(lock, [&] { return now_ >= wake; });
  --sleepingWorkers_;
  nextWake_ = UINT64_MAX;
  cv_.notify_all();
}

bool VirtualClock::WaitFor(Completion& completion, uint32_t ms) {
  const uint64_t deadline = NowMs() + ms;
  for (;;) {
    if (completion.Done()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    // Let a running worker either finish or go to sleep before time moves on.
    if (workers_ > sleepingWorkers_) {
      cv_.wait_for(lock, std::chrono::milliseconds(1));
      continue;
    }
    if (sleepingWorkers_ > 0 && nextWake_ <= deadline) {
      now_ = nextWake_;
      cv_.notify_all();
      cv_.wait_for(lock, std::chrono::milliseconds(1));
      continue;
    }
    now_ = deadline;
    cv_.notify_all();
    lock.unlock();
    return completion.Done();
  }
}

void VirtualClock::RequestReboot() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++rebootRequests;
}

}  // namespace trevlomax
