#pragma once
// The System port: clock, sleeping, waiting for a worker, the reboot request.
// Tests use VirtualClock (core/virtual_clock.h) so that no test waits real seconds; the real
// one is RealSystem (os/real_system.h).
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace trevlomax {

// Set once by a worker thread when it has finished; waited for by the UI thread.
class Completion {
 public:
  void Signal() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
  }
  bool Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
  }
  std::mutex& Mutex() { return mutex_; }
  std::condition_variable& Cv() { return cv_; }
  bool DoneLocked() const { return done_; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

class System {
 public:
  virtual ~System() = default;
  virtual uint64_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  // Waits up to ms for the completion; true when it is done.
  virtual bool WaitFor(Completion& completion, uint32_t ms) = 0;
  // An orderly reboot through the service manager.
  virtual void RequestReboot() = 0;
  // Worker bookkeeping for clocks that need it: WorkerStarting on the UI thread before the
  // thread is created, WorkerRunning first thing on the worker, WorkerEnded last thing on it
  // (after the completion has been signalled). When the thread cannot be created, the UI thread
  // calls WorkerEnded itself to undo WorkerStarting.
  virtual void WorkerStarting() {}
  virtual void WorkerRunning() {}
  virtual void WorkerEnded() {}
};

}  // namespace trevlomax
