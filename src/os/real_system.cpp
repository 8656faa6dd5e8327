/*
 * Backs the clock, sleep and completion wait with the standard steady clock and condition
 * variables.
 */
#include <chrono>
#include <thread>

#include "os/real_system.h"

namespace trevlomax {

uint64_t RealSystem::NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void RealSystem::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool RealSystem::WaitFor(Completion& completion, uint32_t ms) {
  std::unique_lock<std::mutex> lock(completion.Mutex());
  // The predicate runs under the completion's mutex, so spurious wakeups are absorbed and an
  // earlier completion returns true at once; false means time ran out.
  return completion.Cv().wait_for(lock, std::chrono::milliseconds(ms),
                                  [&] { return completion.DoneLocked(); });
}

}  // namespace trevlomax
