/*
 * Checks VirtualClock, which keeps simulated time. Sleeps on the calling thread advance time at
 * once and are recorded. A worker must be announced with WorkerStarting before its thread exists,
 * and it then reports WorkerRunning and WorkerEnded. WaitFor moves time forward in steps up to the
 * given limit, waking a sleeping worker at its exact time, and returns whether the Completion was
 * signalled within that limit.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/virtual_clock.h"

namespace trevlomax {
namespace {

// Signal comes before WorkerEnded, so the waiting thread sees the Completion done while the worker
// still counts as running.
void RunWorker(VirtualClock& clock, Completion& done, uint32_t sleepMs) {
  clock.WorkerRunning();
  clock.SleepMs(sleepMs);
  done.Signal();
  clock.WorkerEnded();
}

TEST(VirtualClock, UiSleepsMoveTimeAtOnce) {
  VirtualClock clock;
  clock.SleepMs(1500);
  clock.SleepMs(250);
  EXPECT_EQ(clock.NowMs(), 1750u);
  EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{1500, 250}));
}

// With a 2500 ms sleep, the first two 1000 ms waits fail at 1000 and 2000. The third succeeds and
// leaves time at 2500, not 3000.
TEST(VirtualClock, AWorkerWakesExactlyAtItsTime) {
  VirtualClock clock;
  Completion done;
  clock.WorkerStarting();
  std::thread worker(RunWorker, std::ref(clock), std::ref(done), 2500);
  EXPECT_FALSE(clock.WaitFor(done, 1000));
  EXPECT_FALSE(clock.WaitFor(done, 1000));
  EXPECT_TRUE(clock.WaitFor(done, 1000));
  worker.join();
  EXPECT_EQ(clock.NowMs(), 2500u);
}

TEST(VirtualClock, TwoSleepingWorkersEachWakeAtTheirOwnTime) {
  VirtualClock clock;
  Completion first, second;
  clock.WorkerStarting();
  clock.WorkerStarting();
  std::thread a(RunWorker, std::ref(clock), std::ref(first), 1500);
  std::thread b(RunWorker, std::ref(clock), std::ref(second), 3500);
  // Each wait stops when its own worker wakes, not at the 10000 ms limit.
  EXPECT_TRUE(clock.WaitFor(first, 10000));
  EXPECT_EQ(clock.NowMs(), 1500u);
  EXPECT_TRUE(clock.WaitFor(second, 10000));
  EXPECT_EQ(clock.NowMs(), 3500u);  // not the end of the wait
  a.join();
  b.join();
}

// A worker announced but never run can be withdrawn with WorkerEnded. WaitFor then just lets the
// full 1000 ms pass and returns false instead of waiting for it.
TEST(VirtualClock, AnAnnouncedWorkerThatNeverStartsCanBeWithdrawn) {
  VirtualClock clock;
  Completion never;
  clock.WorkerStarting();
  clock.WorkerEnded();  // the thread could not be created
  EXPECT_FALSE(clock.WaitFor(never, 1000));
  EXPECT_EQ(clock.NowMs(), 1000u);
}

}  // namespace
}  // namespace trevlomax
