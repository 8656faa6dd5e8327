/*
 * Checks how CommandLayer sends commands. Each target's time-out is set only when it must change:
 * 7 seconds for the run's first short command, CommandTimeout otherwise. On the short path, events
 * are processed once per command and sense data changes only on a check answer. In LongCommandMode
 * the command runs on a worker while the caller waits one second at a time, moving the bar and
 * status texts. After CommandTimeout counted waits it gives up with a "Time Out" box. VirtualClock
 * makes every wait instant.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "command/command_layer.h"
#include "core/virtual_clock.h"
#include "support/scripted_transport.h"
#include "support/scripted_window.h"

namespace trevlomax {
namespace {

using testing::ScriptedAnswer;
using TimeoutRequests = std::vector<std::pair<uint16_t, uint32_t>>;

const std::string kUpdate = "Update...";
const std::string kWait = "This may take as long as two minutes. Please wait for the process to complete";
const std::string kReload = "Reload";

struct ExecuteTest : ::testing::Test {
  // The transport's delays use the virtual clock, and the two-entry table is set directly instead
  // of by enumeration, with index 0 at 0x0100.
  ExecuteTest() {
    commandTimeout = 90;
    transport.system = &clock;
    layer.DriveTable = {0x0100, 0x0203};
    layer.DriveCount = 2;
  }
  std::vector<uint32_t> SentTimeouts() const {
    std::vector<uint32_t> t;
    for (const auto& r : transport.requests) t.push_back(r.timeoutSeconds);
    return t;
  }
  testing::ScriptedTransport transport;
  testing::ScriptedWindow window;
  ProgressState progress{window};
  VirtualClock clock;
  uint32_t commandTimeout = 0;  // seconds, read live by the layer
  CommandLayer layer{transport, window, progress, clock, commandTimeout};
};

// ---- time-outs ----

TEST_F(ExecuteTest, FirstShortCommandGetsSevenSecondsEvenWhenItIsAWriteBuffer) {
  EXPECT_TRUE(layer.WriteBuffer(5, 0, 0, 0x2000, 0));  // first of the run
  EXPECT_TRUE(layer.Inquiry(96, 0));                    // keeps 7
  EXPECT_TRUE(layer.WriteBuffer(5, 0, 0x2000, 0x2000, 0));  // 0x3B from now on: CommandTimeout
  EXPECT_TRUE(layer.TestUnitReady());                   // keeps 90
  EXPECT_TRUE(layer.VendorWriteBlock(0, 0x8000));       // keeps 90
  // Five commands send only two settings: the 7 before the first, and 90 before the second
  // WriteBuffer. The others reuse whatever the target already has.
  EXPECT_EQ(transport.timeoutRequests, (TimeoutRequests{{0x0100, 7}, {0x0100, 90}}));
  EXPECT_EQ(SentTimeouts(), (std::vector<uint32_t>{7, 7, 90, 90, 90}));
  EXPECT_FALSE(layer.FirstCommandPending);
}

TEST_F(ExecuteTest, OnlyTheFirstAddressedDriveGetsTheSevenSecondSetting) {
  // The first command of the run gets 7 on target 0x0100. Target 0x0203's first command gets 90,
  // so the 7-second rule is used up by one command, not one per drive.
  layer.Inquiry(36, 0);
  layer.SelectedDrive = 1;
  layer.Inquiry(36, 0);  // no setting sent: this target is still at CommandTimeout
  layer.WriteBuffer(7, 0, 0, 0, 0);
  EXPECT_EQ(transport.timeoutRequests, (TimeoutRequests{{0x0100, 7}, {0x0203, 90}}));
  EXPECT_EQ(SentTimeouts(), (std::vector<uint32_t>{7, 90, 90}));
  EXPECT_EQ(layer.TimeoutInEffect(0x0100), 7u);
  EXPECT_EQ(layer.TimeoutInEffect(0x0203), 90u);
}

TEST_F(ExecuteTest, ARefusedSettingIsReportedAndTheCommandStillSent) {
  // The transport refuses a 7-second setting.
  transport.refusedTimeouts = {7};
  // The command still succeeds and is sent with 90. The rule is cleared anyway, so the next
  // command asks for no setting.
  EXPECT_TRUE(layer.Inquiry(36, 0));
  EXPECT_EQ(window.statusTexts, (std::vector<std::string>{"Set command time out fail"}));
  ASSERT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(transport.requests[0].timeoutSeconds, 90u);  // the refused 7 never took effect
  EXPECT_FALSE(layer.FirstCommandPending);               // not retried on the next command
  layer.Inquiry(36, 0);
  EXPECT_EQ(transport.timeoutRequests.size(), 1u);
}

TEST_F(ExecuteTest, LongCommandsSetCommandTimeoutAndLeaveTheFirstCommandRuleAlone) {
  // A long command sets CommandTimeout but leaves FirstCommandPending set. The next short command
  // still gets the 7.
  layer.LongCommandMode = true;
  EXPECT_TRUE(layer.WriteBuffer(5, 0, 0, 0x2000, 0));  // long path, not the 7-second rule
  EXPECT_TRUE(layer.FirstCommandPending);
  layer.LongCommandMode = false;
  EXPECT_TRUE(layer.Inquiry(36, 0));
  EXPECT_EQ(transport.timeoutRequests, (TimeoutRequests{{0x0100, 90}, {0x0100, 7}}));
  EXPECT_EQ(SentTimeouts(), (std::vector<uint32_t>{90, 7}));
}

// ---- short path: events and sense ----

TEST_F(ExecuteTest, ShortCommandsProcessEventsOnceEach) {
  // One event pass per short command, the failed one included; a failure shows no box.
  layer.Inquiry(36, 0);
  layer.TestUnitReady();
  transport.fallback = ScriptedAnswer::Fail();
  layer.TestUnitReady();
  EXPECT_EQ(window.processEventsCalls, 3);
  EXPECT_TRUE(window.boxes.empty());
}

TEST_F(ExecuteTest, SenseDataFollowsTheSenseAreaWhichIsNeverCleared) {
  // Four scripted answers to the same command, each used once, in order.
  transport.OnCdb({0x00}, ScriptedAnswer::Check(0x06, 0x29, 0x00), 1);
  transport.OnCdb({0x00}, ScriptedAnswer::Good(), 1);
  transport.OnCdb({0x00}, ScriptedAnswer::Fail(), 1);
  transport.OnCdb({0x00}, ScriptedAnswer::Check(0x03, 0x0C, 0x02), 1);

  EXPECT_FALSE(layer.TestUnitReady());
  EXPECT_EQ(layer.SenseData[0], 0x70);
  EXPECT_EQ(layer.SenseData[2], 0x06);
  EXPECT_EQ(layer.SenseData[12], 0x29);
  // A check answer copies its three scripted values into bytes 2, 12 and 13, after a first byte of
  // 0x70. Neither a plain success nor a plain failure touches the area afterwards.
  const auto afterCheck = layer.SenseData;

  EXPECT_TRUE(layer.TestUnitReady());  // success without sense
  EXPECT_EQ(layer.SenseData, afterCheck);
  EXPECT_FALSE(layer.TestUnitReady());  // failure without sense
  EXPECT_EQ(layer.SenseData, afterCheck);

  EXPECT_FALSE(layer.TestUnitReady());
  EXPECT_EQ(layer.SenseData[2], 0x03);
  EXPECT_EQ(layer.SenseData[12], 0x0C);
  EXPECT_EQ(layer.SenseData[13], 0x02);
}

TEST_F(ExecuteTest, ALongCommandDoesNotRefreshSenseData) {
  transport.OnCdb({0x00}, ScriptedAnswer::Check(0x06, 0x29, 0x00), 1);
  layer.TestUnitReady();
  const auto kept = layer.SenseData;
  layer.LongCommandMode = true;
  // On the long path even a check answer leaves the earlier sense data in place.
  transport.OnCdb({0x00}, ScriptedAnswer::Check(0x02, 0x04, 0x01), 1);
  EXPECT_FALSE(layer.TestUnitReady());
  EXPECT_EQ(layer.SenseData, kept);
}

// ---- long path ----

struct LongPathTest : ExecuteTest {
  // Every long-path test starts with CommandTimeout 5, a bar from 0 to 5 at position 0, and
  // LongCommandMode on.
  LongPathTest() {
    commandTimeout = 5;
    BarAt(5, 0);
    layer.LongCommandMode = true;
  }
  // The run's bar before the command, shown before the test's record begins.
  void BarAt(int maximum, int position) {
    // Clears the window's records after setting the bar, so expectations see only the command's
    // own events.
    progress.SetRange(0, maximum);
    progress.SetPosition(position);
    window.events.clear();
    window.progressPositions.clear();
  }
  // A commit the drive answers after `seconds` whole seconds (counted from the worker's start).
  void CommitTakes(uint32_t seconds, bool ok) {
    // The answer matches by the command's leading bytes and arrives after the given whole seconds
    // of virtual time.
    ScriptedAnswer a = ok ? ScriptedAnswer::Good() : ScriptedAnswer::Fail();
    transport.OnCdb({0xF3, 0x0F, 0x80}, a.After(seconds * 1000));
  }
  // Counts how often one status text appeared.
  int Count(const std::string& text) const {
    return static_cast<int>(std::count(window.statusTexts.begin(), window.statusTexts.end(), text));
  }
};

TEST_F(LongPathTest, ExactlyCommandTimeoutCountedWaitsGiveTheWorkersResult) {
  // Done within the (CommandTimeout + 1)-th wait: CommandTimeout waits were counted.
  CommitTakes(commandTimeout + 1, true);
  EXPECT_TRUE(layer.VendorCommit(4));
  EXPECT_EQ(window.progressPositions, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(window.boxes.empty());
  std::vector<std::string> expected{kUpdate};
  expected.insert(expected.end(), 5, kWait);
  expected.push_back(kReload);
  EXPECT_EQ(window.statusTexts, expected);
  EXPECT_FALSE(window.progress.enabled);
  EXPECT_EQ(window.processEventsCalls, 5);
}

TEST_F(LongPathTest, ExactlyCommandTimeoutCountedWaitsGiveTheWorkersFailure) {
  CommitTakes(commandTimeout + 1, false);
  EXPECT_FALSE(layer.VendorCommit(4));
  EXPECT_TRUE(window.boxes.empty());
  // A failure inside the allowed waits comes back as false with WorkerFailed set and no box.
  EXPECT_TRUE(layer.WorkerFailed);
}

TEST_F(LongPathTest, OneMoreCountedWaitIsTimeOutEvenWhenTheDriveSucceeded) {
  // Answering after 7 s needs six counted waits, one more than CommandTimeout. The call then gives
  // false with a "Time Out" box, even though the drive itself would succeed.
  CommitTakes(commandTimeout + 2, true);
  EXPECT_FALSE(layer.VendorCommit(4));
  ASSERT_EQ(window.boxes.size(), 1u);
  const MessageBoxContent& box = window.boxes[0];
  EXPECT_EQ(box.text, "Time Out");
  EXPECT_TRUE(box.hasCaption);
  EXPECT_EQ(box.caption, "OK");
  EXPECT_EQ(box.buttons, Buttons::Ok);
  EXPECT_FALSE(box.informationIcon);
  // The box comes after the worker has ended and "Reload" is shown.
  EXPECT_EQ(window.events.back(), "box Time Out");
  EXPECT_EQ(window.statusTexts.back(), kReload);
  EXPECT_FALSE(window.progress.enabled);
  ASSERT_EQ(transport.requests.size(), 1u);  // the worker ran to its end; nothing retried
}

TEST_F(LongPathTest, TheBarWrapsAtItsMaximumWithoutAStatusText) {
  // Traced with a maximum of 3 and position 2: the bar moves to 3, then wraps to 0 and 1 in a
  // single wait that shows no wait text, then goes to 2 and 3. Five counted waits produce four
  // wait texts.
  BarAt(3, 2);
  CommitTakes(6, true);  // five counted waits
  EXPECT_TRUE(layer.VendorCommit(4));
  const std::vector<std::string> expected = {
      "status " + kUpdate, "position 3", "status " + kWait, "position 0",
      "position 1",        "status " + kWait, "position 2", "status " + kWait,
      "position 3",        "status " + kWait, "status " + kReload, "progress off"};
  EXPECT_EQ(window.events, expected);
}

TEST_F(LongPathTest, AQuickCommandStillShowsUpdateAndReload) {
  // A command that answers at once still brackets itself with "Update..." and "Reload", moves no
  // bar, and leaves the bar off.
  EXPECT_TRUE(layer.TestUnitReady());
  EXPECT_EQ(window.statusTexts, (std::vector<std::string>{kUpdate, kReload}));
  EXPECT_TRUE(window.progressPositions.empty());
  EXPECT_FALSE(window.progress.enabled);
}

TEST_F(LongPathTest, EachLongCommandHasItsOwnCountAndTexts) {
  CommitTakes(commandTimeout + 1, false);
  // The Inquiry answers after 3 s, inside its own limit of 5. Had the commit's five counted waits
  // carried over, it would have timed out.
  transport.OnCdb({0x12}, ScriptedAnswer::Good().After(3000));
  EXPECT_FALSE(layer.VendorCommit(4));
  EXPECT_TRUE(layer.Inquiry(96, 0));  // would be a time-out if the counts added up
  EXPECT_FALSE(layer.WorkerFailed);   // cleared at the start of every request
  EXPECT_EQ(Count(kUpdate), 2);
  EXPECT_EQ(Count(kReload), 2);
  EXPECT_TRUE(window.boxes.empty());
}

TEST_F(LongPathTest, NoThreadMeansFalseWithoutAMessage) {
  // A StartThread that fails gives false. Nothing is sent and no box is shown, "Update..." is the
  // last text, and the bar stays enabled.
  layer.StartThread = [](std::thread&, std::function<void()>) { return false; };
  EXPECT_FALSE(layer.TestUnitReady());
  EXPECT_TRUE(transport.requests.empty());
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_EQ(window.statusTexts.back(), kUpdate);
  EXPECT_TRUE(window.progress.enabled);
  // The clock was not left waiting for a worker that never came.
  layer.StartThread = CommandLayer::StartStdThread;
  CommitTakes(2, true);
  EXPECT_TRUE(layer.VendorCommit(4));
  EXPECT_EQ(window.progressPositions.size(), 1u);
}

}  // namespace
}  // namespace trevlomax
