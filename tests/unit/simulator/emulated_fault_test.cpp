// Faults injected into emulated drives.
#include <gtest/gtest.h>

#include <thread>

#include "support/emulated_host.h"

namespace trevlomax {
namespace {

using emulated::CommandKind;
using emulated::DriveDescription;
using emulated::Fault;
using emulated::Sense;
using testing::EmulatedHost;

// Builds a description whose only non-default fields are revision "1.02" and the given faults, so
// each test sees just the faults it names.
DriveDescription WithFaults(std::vector<Fault> faults) {
  DriveDescription d;
  d.revision = "1.02";
  d.faults = std::move(faults);
  return d;
}

// Builds a failing fault that matches commands of `kind` from the `nth` one of that kind on, for
// `times` occurrences. The tests use `times` 0 for a fault that keeps firing. A `sense` of nullopt
// makes the command fail with no sense delivered.
Fault Fail(CommandKind kind, uint32_t nth, std::optional<Sense> sense, uint32_t times = 1) {
  Fault f;
  f.type = Fault::Type::Fail;
  f.kind = kind;
  f.nth = nth;
  f.times = times;
  f.sense = sense;
  return f;
}

// The fault hits the second INQUIRY only. The TEST UNIT READY before it does not advance the
// INQUIRY count. The first INQUIRY passes, the second fails and delivers sense, and the third
// passes again because `times` defaults to 1.
TEST(EmulatedFault, NthCommandOfAKindFailsWithSense) {
  EmulatedHost host({WithFaults({Fail({0x12, std::nullopt}, 2, Sense{0x03, 0x0C, 0x00})})});
  EXPECT_TRUE(host.TestUnitReady().ok) << "other kinds are not counted";
  EXPECT_TRUE(host.Inquiry(36, 0).ok);
  const auto r = host.Inquiry(36, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.senseDelivered);
  // The first sense byte is checked as well as the key/ASC/ASCQ triple, so the whole sense block
  // is written and not just the triple.
  EXPECT_EQ(host.sense[0], 0x70);
  EXPECT_EQ(host.SenseTriple(), (std::array<uint8_t, 3>{0x03, 0x0C, 0x00}));
  EXPECT_EQ(host.buffer[32], 0xAA) << "a failed INQUIRY returns no data";
  EXPECT_TRUE(host.Inquiry(36, 0).ok);
}

// Without sense the command still fails, but bytes 0 and 2 of the host's sense area keep the 0xEE
// they held before the command.
TEST(EmulatedFault, FailureWithoutSenseLeavesSenseAreaAlone) {
  EmulatedHost host({WithFaults({Fail({0x00, std::nullopt}, 1, std::nullopt)})});
  const auto r = host.TestUnitReady();
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.senseDelivered);
  EXPECT_EQ(host.sense[0], 0xEE);
  EXPECT_EQ(host.sense[2], 0xEE);
}

// Kinds are told apart by opcode plus mode or sub-command. Trace of the mode 5 fault (nth 3, times
// 0): the first mode 5 block counts 1, the mode 6 block is not counted, the next mode 5 block
// counts 2, and count 3 fails, as does count 4.
TEST(EmulatedFault, ModeAndSubCommandTellKindsApart) {
  // Every mode 5 block from the third on fails; mode 6 and other vendor sub-commands are not hit.
  EmulatedHost host({WithFaults({Fail({0x3B, 5}, 3, Sense{0x04, 0x44, 0x00}, 0),
                                 Fail({0xF3, 0x02}, 1, Sense{0x05, 0x24, 0x00})})});
  EXPECT_TRUE(host.WriteBuffer(5, 0, 0x0000, 0x2000, 0x40).ok);
  EXPECT_TRUE(host.WriteBuffer(6, 0, 0x0000, 0x2000, 0x00).ok);
  EXPECT_TRUE(host.WriteBuffer(5, 0, 0x2000, 0x2000, 0x40).ok);
  EXPECT_FALSE(host.WriteBuffer(5, 0, 0x4000, 0x2000, 0x40).ok);
  EXPECT_EQ(host.sense[2], 0x04);
  EXPECT_FALSE(host.WriteBuffer(5, 0, 0x4000, 0x2000, 0x40).ok);
  // Sub-command 0x0F does not match the 0x02 fault, so it passes. ReadPage(7) travels as
  // sub-command 0x02 and is the first of that kind, so it fails; the next one passes.
  EXPECT_TRUE(host.Send({0xF3, 0x0F, 0x00}, Direction::In, 0).ok);
  EXPECT_FALSE(host.ReadPage(7).ok);
  EXPECT_TRUE(host.ReadPage(7).ok);
  // A failed command leaves no trace in what the drive received.
  EXPECT_EQ(host.Drive().Received().size(), 3u);
}

// A Delay fault with default nth and times adds 5 s of virtual time to the first matching command
// only: 5 × 1000 = 5000 ms, and the second TEST UNIT READY leaves the clock there.
TEST(EmulatedFault, CommandTakesSecondsOfVirtualTime) {
  Fault slow;
  slow.type = Fault::Type::Delay;
  slow.kind = {0x00, std::nullopt};
  slow.seconds = 5;
  EmulatedHost host({WithFaults({slow})});
  EXPECT_TRUE(host.TestUnitReady().ok);
  EXPECT_EQ(host.clock.NowMs(), 5000u);
  EXPECT_TRUE(host.TestUnitReady().ok);
  EXPECT_EQ(host.clock.NowMs(), 5000u) << "only the first";
}

// Two Delay faults match the same first mode 5 block and their times add up. 40 ms from `block`,
// plus 1 s and 250 ms from `first`, gives 1290. `first` is used up after one command, so the
// second block adds only 40 ms: 1330.
TEST(EmulatedFault, DelayOfMillisecondsAddsToItsSeconds) {
  Fault block;
  block.type = Fault::Type::Delay;
  block.kind = {0x3B, 5};
  block.times = 0;
  block.milliseconds = 40;
  Fault first = block;
  first.times = 1;
  first.milliseconds = 250;
  first.seconds = 1;
  EmulatedHost host({WithFaults({block, first})});
  EXPECT_TRUE(host.WriteBuffer(5, 0, 0x0000, 0x2000, 0x40).ok);
  EXPECT_EQ(host.clock.NowMs(), 1290u);
  EXPECT_TRUE(host.WriteBuffer(5, 0, 0x2000, 0x2000, 0x40).ok);
  EXPECT_EQ(host.clock.NowMs(), 1330u);
}

// The commit runs on a worker thread while the main thread advances virtual time in 1000 ms waits.
// WorkerStarting is called before the thread exists; WorkerRunning and WorkerEnded bracket the
// work inside it. The 40 s activation needs 40 waits: 39 report not done and the 40th sees the
// signal.
TEST(EmulatedFault, SlowCommandOnAWorkerWaitsForVirtualTime) {
  DriveDescription d;
  d.update.activationSeconds = 40;
  EmulatedHost host({d});
  Completion done;
  TransportResult result;
  host.clock.WorkerStarting();
  std::thread worker([&] {
    host.clock.WorkerRunning();
    result = host.Commit(0x00);
    done.Signal();
    host.clock.WorkerEnded();
  });
  int waits = 0;
  while (!host.clock.WaitFor(done, 1000)) ++waits;
  worker.join();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(host.clock.NowMs(), 40000u);
  EXPECT_EQ(waits, 39);
}

// The 100 s delay exceeds the 90 s time-out and time-outs are enforced, so the command is cut off
// at 90000 ms. It fails with no sense, and the drive never activates.
TEST(EmulatedFault, EnforcedTimeOutAbortsASlowCommand) {
  Fault slow;
  slow.type = Fault::Type::Delay;
  slow.kind = {0xF3, 0x80};
  slow.seconds = 100;
  DriveDescription d = WithFaults({slow});
  d.enforceTimeouts = true;
  EmulatedHost host({d});
  const auto r = host.Commit(0x00);  // sent with a 90-second time-out
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.senseDelivered);
  EXPECT_EQ(host.clock.NowMs(), 90000u);
  EXPECT_EQ(host.Drive().Activations(), 0u);
}

// RefuseTimeout with nth 2 rejects only the second SetTimeout call. TimeoutsSet records only the
// accepted values, so the refused 90 is absent and the retried 90 is present.
TEST(EmulatedFault, RefusedTimeOutSetting) {
  Fault refuse;
  refuse.type = Fault::Type::RefuseTimeout;
  refuse.nth = 2;
  EmulatedHost host({WithFaults({refuse})});
  EXPECT_TRUE(host.transport->SetTimeout(0x0000, 7));
  EXPECT_FALSE(host.transport->SetTimeout(0x0000, 90));
  EXPECT_TRUE(host.transport->SetTimeout(0x0000, 90));
  EXPECT_EQ(host.Drive().TimeoutsSet(), (std::vector<uint32_t>{7, 90}));
  EXPECT_FALSE(host.transport->SetTimeout(0x0001, 7)) << "no drive there";
}

// With `after` 2, the Inquiry and TEST UNIT READY succeed. Every later command then fails without
// sense, SetTimeout included.
TEST(EmulatedFault, DropsOffTheBusAfterNthCommand) {
  Fault drop;
  drop.type = Fault::Type::DropOff;
  drop.after = 2;
  EmulatedHost host({WithFaults({drop})});
  EXPECT_TRUE(host.Inquiry(36, 0).ok);
  EXPECT_TRUE(host.TestUnitReady().ok);
  for (int i = 0; i < 3; ++i) {
    const auto r = host.Inquiry(36, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.senseDelivered);
  }
  EXPECT_FALSE(host.transport->SetTimeout(0x0000, 90));
  EXPECT_TRUE(host.Drive().DroppedOff());
  EXPECT_EQ(host.transport->Enumerate().size(), 1u) << "enumeration was before";
}

}  // namespace
}  // namespace trevlomax
