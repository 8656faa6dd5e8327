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
  // Each sleeper keeps its own wake-up time: with one shared "next" value a waking worker
  // would forget the others', and time would jump past them.
  const auto mine = wakes_.insert(wake);
  cv_.notify_all();
  cv_.wait(lock, [&] { return now_ >= wake; });
  wakes_.erase(mine);
  cv_.notify_all();
}

bool VirtualClock::WaitFor(Completion& completion, uint32_t ms) {
  const uint64_t deadline = NowMs() + ms;
  for (;;) {
    if (completion.Done()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    const int sleeping = static_cast<int>(wakes_.size());
    // Let a running worker either finish or go to sleep before time moves on.
    if (workers_ > sleeping) {
      cv_.wait_for(lock, std::chrono::milliseconds(1));
      continue;
    }
    if (sleeping > 0 && *wakes_.begin() <= deadline) {
      if (*wakes_.begin() > now_) now_ = *wakes_.begin();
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
