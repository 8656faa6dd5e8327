// The kernel's media polling during the update procedure: held off when the drive is claimed,
// before any command reaches it, and put back once the drive's last command is done, on every
// way out of the procedure; a drive whose polling cannot be held off is noted once and updated.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "run/texts.h"
#include "support/update_rig.h"
#include "update/update_steps.h"

namespace trevlomax::testing {
namespace {

// Each call, with the count of commands sent before it.
class FakePolling : public MediaPolling {
 public:
  explicit FakePolling(const ScriptedTransport& transport) : transport_(transport) {}
  PollingHold HoldOff(const std::string& node, std::string& reason) override {
    Add("hold off " + node);
    reason = refusal;
    return refusal.empty() ? unrefused : PollingHold::Refused;
  }
  bool Restore(std::string& reason) override {
    Add("restore");
    reason = restoreRefusal;
    return restoreRefusal.empty();
  }
  std::vector<std::string> calls;
  std::string refusal;
  PollingHold unrefused = PollingHold::SwitchedOff;
  std::string restoreRefusal;

 private:
  void Add(const std::string& call) {
    calls.push_back(call + " after " + std::to_string(transport_.requests.size()) + " commands");
  }
  const ScriptedTransport& transport_;
};

bool IsBlock(const TransportRequest& r) { return r.cdb[0] == 0x3B && r.cdb[1] == 0x06; }

struct Rig {
  explicit Rig(const PackageRecipe& recipe, int drives = 1, const std::string& before = "1.02")
      : update(recipe, PlainImage(recipe)), polling(update.transport) {
    for (int i = 0; i < drives; ++i) {
      TestDrive d;
      d.target = static_cast<uint8_t>(i);
      d.before = before;
      update.AddDrive(d);
      update.transport.nodes[d.Address()] = "/dev/sg" + std::to_string(i);
    }
  }
  Session& Start(const std::vector<uint8_t>& accepted = {0}) {
    Session& s = update.Start(accepted);
    s.writePhaseGuard = &guard;
    s.mediaPolling = &polling;
    s.errorStream = &err;
    return s;
  }
  struct Guard : WritePhaseGuard {
    void Begin() override {}
    void End(int32_t) override {}
    std::string HeldSignal() override { return held; }
    std::string held;
  };
  UpdateRig update;
  FakePolling polling;
  Guard guard;
  std::ostringstream err;
};

struct WayOutCase {
  const char* name;
  const char* model;
  const char* before;  // the drive's revision; the package is 1.03
  int scripted;        // 0 none, 1 the block fails, 2 an exception at the block, 3 a signal arrives with it
  std::vector<std::string> calls;
};

class WayOut : public ::testing::TestWithParam<WayOutCase> {};

TEST_P(WayOut, HeldOffAtTheClaimAndPutBackAfterTheLastCommand) {
  const WayOutCase& c = GetParam();
  PackageRecipe recipe = OneBlockPackage();
  recipe.model = c.model;
  Rig rig(recipe, 1, c.before);
  Session& s = rig.Start();
  ScriptedTransport& t = rig.update.transport;
  if (c.scripted == 1) t.When(IsBlock, ScriptedAnswer::Check(3, 0x0C, 0x00));
  if (c.scripted == 2) t.When([](const TransportRequest& r) -> bool {
    if (IsBlock(r)) throw std::runtime_error("failed inside the transfer");
    return false;
  }, ScriptedAnswer::Good());
  if (c.scripted == 3) t.When([&](const TransportRequest& r) {
    if (IsBlock(r)) rig.guard.held = "SIGTERM";
    return false;
  }, ScriptedAnswer::Good());
  rig.update.window.answers = {Answer::No};

  if (c.scripted == 2) {
    EXPECT_THROW(rig.update.Run(), std::runtime_error);
  } else {
    rig.update.Run();
  }
  EXPECT_EQ(rig.polling.calls, c.calls);
  EXPECT_EQ(rig.polling.calls.back(), "restore after " + std::to_string(t.requests.size()) + " commands");
  EXPECT_FALSE(s.update.mediaPollingHeld);
  // A second restore (the destructor's, a later way out) finds nothing held.
  update::RestoreMediaPolling(s);
  update::EndWritePhase(s);
  EXPECT_EQ(rig.polling.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WayOut,
    ::testing::Values(
        WayOutCase{"Success", "TOB-648", "1.02", 0, {"hold off /dev/sg0 after 0 commands", "restore after 6 commands"}},
        WayOutCase{"ErrorMidTransfer", "TOB-648", "1.02", 1,
                   {"hold off /dev/sg0 after 0 commands", "restore after 3 commands"}},
        WayOutCase{"Exception", "TOB-648", "1.02", 2,
                   {"hold off /dev/sg0 after 0 commands", "restore after 3 commands"}},
        WayOutCase{"HeldSignal", "TOB-648", "1.02", 3,
                   {"hold off /dev/sg0 after 0 commands", "restore after 6 commands"}},
        // Same version, "No" to the question: no write phase began.
        WayOutCase{"VersionDeclined", "TOB-648", "1.03", 0,
                   {"hold off /dev/sg0 after 0 commands", "restore after 1 commands"}},
        // A model in no family: nothing is sent after the identity read, no write phase began.
        WayOutCase{"ModelInNoFamily", "BHT-740", "1.02", 0,
                   {"hold off /dev/sg0 after 0 commands", "restore after 1 commands"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each drive has its own hold: the next one's claim comes after the drive before is put back.
TEST(MediaPolling, EachDriveHeldOffFromItsClaimToItsLastCommand) {
  Rig rig(OneBlockPackage(), 2);
  Session& s = rig.Start({0, 1});
  rig.update.Run();
  ASSERT_EQ(rig.update.transport.requests.size(), 12u);
  // The first image command of each drive is its third, after the identity read and the open.
  const auto& sent = rig.update.transport.requests;
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].cdb[0] == 0x3B && sent[i].cdb[1] == 0x06, i % 6 == 2) << i;
  EXPECT_EQ(rig.polling.calls,
            (std::vector<std::string>{"hold off /dev/sg1 after 0 commands", "restore after 6 commands",
                                      "hold off /dev/sg0 after 6 commands", "restore after 12 commands"}));
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(rig.err.str(), "");
}

TEST(MediaPolling, NotHeldOffIsNotedOnceAndTheUpdateGoesOn) {
  Rig rig(OneBlockPackage(), 2);
  rig.polling.refusal = "no sr block device behind it";
  Session& s = rig.Start({0, 1});
  rig.update.Run();
  EXPECT_EQ(rig.update.transport.requests.size(), 12u);
  EXPECT_EQ(rig.polling.calls,
            (std::vector<std::string>{"hold off /dev/sg1 after 0 commands", "hold off /dev/sg0 after 6 commands"}));
  EXPECT_EQ(rig.err.str(),
            "trevlomax: note: the kernel's media polling of /dev/sg1 could not be switched off during the update (no "
            "sr block device behind it); it may send its own commands to the drive while it is written\n");
  EXPECT_EQ(rig.update.window.BoxTexts(), std::vector<std::string>{texts::kRestartQuestion});
  EXPECT_EQ(s.exitCode, 0);
}

// Switching the polling off makes the kernel poll once, at once: a quarter of a second passes
// before the drive's next command, and none when nothing was switched (refused, or off already).
TEST(MediaPolling, TheKernelsLastPollIsLetThroughBeforeTheNextCommand) {
  const auto firstCommandAt = [](PollingHold outcome) {
    Rig rig(OneBlockPackage());
    rig.Start();
    if (outcome == PollingHold::Refused) rig.polling.refusal = "no sr block device behind it";
    rig.polling.unrefused = outcome;
    const uint64_t start = rig.update.clock.NowMs();
    std::vector<uint64_t> at;
    rig.update.transport.When([&](const TransportRequest&) {
      at.push_back(rig.update.clock.NowMs());
      return false;
    }, ScriptedAnswer::Good());
    rig.update.Run();
    return at.empty() ? uint64_t{0} : at.front() - start;
  };
  EXPECT_EQ(firstCommandAt(PollingHold::SwitchedOff) - firstCommandAt(PollingHold::Refused), 250u);
  EXPECT_EQ(firstCommandAt(PollingHold::AlreadyOff), firstCommandAt(PollingHold::Refused)) << "nothing was switched";
}

TEST(MediaPolling, AValueNotPutBackIsNoted) {
  Rig rig(OneBlockPackage());
  rig.polling.restoreRefusal = "cannot write /sys/block/sr0/events_poll_msecs: Invalid argument";
  Session& s = rig.Start();
  rig.update.Run();
  EXPECT_EQ(rig.polling.calls,
            (std::vector<std::string>{"hold off /dev/sg0 after 0 commands", "restore after 6 commands"}));
  EXPECT_EQ(rig.err.str(),
            "trevlomax: note: the kernel's media polling could not be switched back on (cannot write "
            "/sys/block/sr0/events_poll_msecs: Invalid argument)\n");
  EXPECT_EQ(s.exitCode, 0);
}

struct ClaimCase {
  const char* name;
  DriveClaim claim;
  std::vector<std::string> calls;
};

class Claim : public ::testing::TestWithParam<ClaimCase> {};

// Held off only for a drive the run may write: after an exclusive or a shared claim.
TEST_P(Claim, HeldOffOnlyForADriveThatWasClaimed) {
  const ClaimCase& c = GetParam();
  PackageRecipe recipe = OneBlockPackage();
  std::vector<uint8_t> record = MakeRecord(recipe, PlainImage(recipe));
  ClaimingTransport transport;
  transport.claim = c.claim;
  transport.detail = "/dev/sg0 is open in another program";
  transport.devices.push_back(DeviceId{1, 0, 0, 0, 5});
  transport.nodes[0x0100] = "/dev/sg0";
  transport.OnCdb({0x12}, ScriptedAnswer::Data(IdentityAnswer("1.03", TestDrive{}.code)));
  ScriptedWindow window;
  window.AddDriveItem("drive");
  VirtualClock clock;
  Session s(PackageView{record.data()}, transport, window, clock);
  std::ostringstream err;
  s.errorStream = &err;
  FakePolling polling(transport);
  s.mediaPolling = &polling;
  ConvertTransferParameters(s.package, s.params);
  s.command.InitAspiTransport();
  s.discovery.BootStateFound = 1;
  s.discovery.UpdateList[0] = 0;
  s.discovery.UpdateCount = 1;
  transport.requests.clear();
  RunUpdateProcedure(s);
  EXPECT_EQ(polling.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Claim,
    ::testing::Values(
        ClaimCase{"Exclusive", DriveClaim::Exclusive,
                  {"hold off /dev/sg0 after 0 commands", "restore after 6 commands"}},
        ClaimCase{"Shared", DriveClaim::Shared, {"hold off /dev/sg0 after 0 commands", "restore after 6 commands"}},
        ClaimCase{"HeldByOther", DriveClaim::HeldByOther, {}},
        ClaimCase{"Gone", DriveClaim::Gone, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevlomax::testing
