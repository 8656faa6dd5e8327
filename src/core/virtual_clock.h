#pragma once
// A virtual clock for tests and emulated drives: SleepMs advances virtual time at once when
// called on the UI thread; a worker thread that sleeps (an emulated slow command) blocks until
// the UI thread's waits have moved virtual time past its wake-up time.
#include <cstdint>
#include <set>
#include <vector>

#include "core/system.h"

namespace trevlomax {

class VirtualClock : public System {
 public:
  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  bool WaitFor(Completion& completion, uint32_t ms) override;
  void RequestReboot() override;

  void WorkerStarting() override;
  void WorkerRunning() override;
  void WorkerEnded() override;

  std::vector<uint32_t> sleeps;  // every SleepMs of the UI thread, in order
  int rebootRequests = 0;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t now_ = 0;
  int workers_ = 0;                // workers announced by WorkerStarting and not yet ended
  std::multiset<uint64_t> wakes_;  // wake-up times of the workers blocked in SleepMs
};

}  // namespace trevlomax
