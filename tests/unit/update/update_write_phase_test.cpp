// The write phase of the update procedure: signals held and the sleep lock taken before the first
// command of the transfer, both given back after the last completion; a held signal ends the run
// once the drive is finished; a drive another program holds exclusively is never written.
#include <gtest/gtest.h>

#include <sstream>

#include "run/texts.h"
#include "support/update_rig.h"

namespace trevlomax::testing {
namespace {

// Records, in one list with the commands, when the guard and the lock were used.
struct Journal {
  // Each entry carries the number of requests the transport has seen, so the order between guard,
  // lock and commands can be compared as text. The transport must be set before the first Add.
  std::vector<std::string> events;
  ScriptedTransport* transport = nullptr;
  void Add(const std::string& e) {
    events.push_back(e + " after " + std::to_string(transport->requests.size()) + " commands");
  }
};

// Records Begin and End in the journal; a test sets held to make the procedure see a signal.
class FakeGuard : public WritePhaseGuard {
 public:
  explicit FakeGuard(Journal& j) : j_(j) {}
  void Begin() override { j_.Add("hold signals"); }
  void End(int32_t exitCode) override { j_.Add("release signals, exit code " + std::to_string(exitCode)); }
  std::string HeldSignal() override { return held; }
  std::string held;

 private:
  Journal& j_;
};

class FakeInhibitor : public Inhibitor {
 public:
  explicit FakeInhibitor(Journal& j) : j_(j) {}
  // Every call copies refusal into reason. A non-empty refusal declines the lock and leaves no
  // journal entry.
  bool Take(std::string& reason) override {
    reason = refusal;
    if (!refusal.empty()) return false;
    j_.Add("take lock");
    return true;
  }
  void Release() override { j_.Add("release lock"); }
  std::string refusal;

 private:
  Journal& j_;
};

struct Rig {
  // Targets 0, 1, ... give each drive its own address, and the one-block package keeps each pass
  // at six commands.
  explicit Rig(int drives = 1) : update(OneBlockPackage(), PlainImage(OneBlockPackage())), guard(journal), lock(journal) {
    for (int i = 0; i < drives; ++i) {
      TestDrive d;
      d.target = static_cast<uint8_t>(i);
      update.AddDrive(d);
    }
    // Set after construction, because guard and lock only hold a reference to the journal, which
    // needs the transport to count.
    journal.transport = &update.transport;
  }
  // The fakes and the error stream are installed after update.Start, so they replace the rig's own
  // before Run. By default only drive 0 is accepted.
  Session& Start(const std::vector<uint8_t>& accepted = {0}) {
    Session& s = update.Start(accepted);
    s.writePhaseGuard = &guard;
    s.inhibitor = &lock;
    s.errorStream = &err;
    return s;
  }
  UpdateRig update;
  Journal journal;
  FakeGuard guard;
  FakeInhibitor lock;
  std::ostringstream err;
};

TEST(WritePhase, HeldFromTheFirstTransferCommandToTheLastCompletion) {
  Rig rig;
  Session& s = rig.Start();
  rig.update.Run();
  // 1 identity read, then open, block, activate, TEST UNIT READY, INQUIRY.
  ASSERT_EQ(rig.update.Sent().size(), 6u);
  // Hold and take come right after the identity read, before the first transfer command. Signals
  // are released before the lock, both after the sixth command, and End gets the final exit code.
  EXPECT_EQ(rig.journal.events,
            (std::vector<std::string>{"hold signals after 1 commands", "take lock after 1 commands",
                                      "release signals, exit code 0 after 6 commands", "release lock after 6 commands"}));
  EXPECT_EQ(rig.update.window.writePhaseAnnouncements, 1);
  EXPECT_EQ(rig.update.window.BoxTexts(), std::vector<std::string>{texts::kRestartQuestion});
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(rig.err.str(), "");
}

TEST(WritePhase, NoLogindIsNotedOnceAndTheUpdateGoesOn) {
  Rig rig(2);
  // A refused lock is reported once on the error stream even with two drives, and both passes
  // still send their six commands each.
  rig.lock.refusal = "no system bus: No such file or directory";
  Session& s = rig.Start({0, 1});
  rig.update.Run();
  EXPECT_EQ(rig.err.str(),
            "trevlomax: note: sleep and shutdown are not blocked during the update (no system bus: No such file or "
            "directory)\n");
  EXPECT_EQ(rig.update.Sent().size(), 12u);
  EXPECT_EQ(s.exitCode, 0);
}

struct HeldSignalCase {
  const char* name;
  int drives;
  int32_t exitCode;
  const char* tail;  // the end of the stderr line
};

class HeldSignal : public ::testing::TestWithParam<HeldSignalCase> {};

// A signal held during the transfer ends the run after the drive's completion: no restart
// question, no further drive; a run that leaves an accepted drive alone is no success.
TEST_P(HeldSignal, EndsTheRunOnceTheDriveIsFinished) {
  const HeldSignalCase& c = GetParam();
  Rig rig(c.drives);
  std::vector<uint8_t> accepted;
  for (int i = 0; i < c.drives; ++i) accepted.push_back(static_cast<uint8_t>(i));
  Session& s = rig.Start(accepted);
  // The signal arrives while the block is on its way.
  rig.update.transport.When([&](const TransportRequest& r) {
    // The predicate watches for the block command (0x3B with 6 in byte 1, as WriteBufferCdb(6,
    // ...) builds it) and sets held as a side effect. Returning false lets the normal answer go
    // out.
    if (r.cdb[0] == 0x3B && r.cdb[1] == 6) rig.guard.held = "SIGTERM";
    return false;
  }, ScriptedAnswer::Good());
  rig.update.Run();

  // The held signal does not cut the drive short: its completion runs to the final standard
  // INQUIRY, but no second drive is opened and no box is shown.
  ASSERT_EQ(rig.update.Sent().size(), 6u) << "the drive is finished, no other is started";
  EXPECT_EQ(rig.update.Sent().back(), InquiryCdb(96, 0x00));
  EXPECT_TRUE(rig.update.window.boxes.empty());
  EXPECT_TRUE(rig.update.window.terminationRequested);
  EXPECT_EQ(rig.update.transport.releaseCalls, 1);
  // One drive gives exit code 0. With two accepted, the untouched second drive makes it 1 and adds
  // the count to the stderr line.
  EXPECT_EQ(s.exitCode, c.exitCode);
  EXPECT_EQ(rig.err.str(),
            std::string("trevlomax: SIGTERM arrived while the firmware was being written; the drive was finished "
                        "first and the run ends here, without the restart question") +
                c.tail + "\n");
  EXPECT_EQ(rig.journal.events.back(), "release lock after 6 commands");
}

INSTANTIATE_TEST_SUITE_P(Table, HeldSignal,
                         ::testing::Values(HeldSignalCase{"OneDrive", 1, 0, ""},
                                           HeldSignalCase{"ADriveLeft", 2, 1, "; 1 accepted drive(s) not updated"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WritePhase, ErrorEndingReleasesBothWithItsExitCode) {
  Rig rig;
  // A check-condition answer to the block ends the pass after three commands (identity read, open,
  // block). End receives exit code 5, and both the signals and the lock are still given back.
  rig.update.transport.OnCdb({0x3B, 0x06}, ScriptedAnswer::Check(3, 0x0C, 0x00));
  Session& s = rig.Start();
  rig.update.Run();
  EXPECT_EQ(s.exitCode, 5);
  EXPECT_EQ(rig.journal.events,
            (std::vector<std::string>{"hold signals after 1 commands", "take lock after 1 commands",
                                      "release signals, exit code 5 after 3 commands", "release lock after 3 commands"}));
}

// The unknown model stops after the identity read, before Begin, so the guard records nothing.
TEST(WritePhase, ModelInNoFamilyHoldsNothing) {
  PackageRecipe recipe = OneBlockPackage();
  recipe.model = "BHT-740";
  UpdateRig update(recipe, PlainImage(recipe));
  Journal journal;
  journal.transport = &update.transport;
  FakeGuard guard(journal);
  Session& s = update.Start();
  s.writePhaseGuard = &guard;
  update.Run();
  EXPECT_TRUE(journal.events.empty());
}

struct ClaimCase {
  const char* name;
  DriveClaim claim;
  size_t commands;
  const char* box;  // empty: none before the restart question
  const char* err;
};

class ExclusiveUse : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ExclusiveUse, ADriveHeldByAnotherProgramIsNotWritten) {
  const ClaimCase& c = GetParam();
  PackageRecipe recipe = OneBlockPackage();
  std::vector<uint8_t> record = MakeRecord(recipe, PlainImage(recipe));
  ClaimingTransport transport;
  transport.claim = c.claim;
  transport.detail = "/dev/sg3 is held by someone";
  transport.devices.push_back(DeviceId{1, 0, 0, 0, 5});
  transport.OnCdb({0x12}, ScriptedAnswer::Data(IdentityAnswer("1.03", TestDrive{}.code)));
  ScriptedWindow window;
  window.AddDriveItem("drive");
  VirtualClock clock;
  // The session is assembled by hand around the claiming transport. The parameters are converted
  // and the transport is set up before the run, the boot state is set so no version question is
  // asked, and device 0 is the only accepted drive.
  Session s(PackageView{record.data()}, transport, window, clock);
  std::ostringstream err;
  s.errorStream = &err;
  ConvertTransferParameters(s.package, s.params);
  s.command.InitAspiTransport();
  s.discovery.BootStateFound = 1;
  s.discovery.UpdateList[0] = 0;
  s.discovery.UpdateCount = 1;
  // Clearing leaves only the procedure's own commands in the count.
  transport.requests.clear();
  RunUpdateProcedure(s);

  // There is one claim attempt, for the one listed device.
  EXPECT_EQ(transport.claimed, std::vector<uint16_t>{0x0100});
  // Exclusive and Shared send the full six commands. HeldByOther and Gone send none, not even the
  // identity read, so the claim comes before it.
  EXPECT_EQ(transport.requests.size(), c.commands);
  // Only refusals show a box, and they end with exit code 1 and the close lock released.
  if (*c.box) {
    EXPECT_EQ(window.BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_EQ(s.exitCode, 1);
    EXPECT_FALSE(window.closeLocked);
  }
  EXPECT_EQ(err.str(), c.err);
}

// Gone shows its own box text but the same stderr line as HeldByOther, built from the transport's
// detail.
INSTANTIATE_TEST_SUITE_P(
    Table, ExclusiveUse,
    ::testing::Values(ClaimCase{"Exclusive", DriveClaim::Exclusive, 6, "", ""},
                      ClaimCase{"Shared", DriveClaim::Shared, 6, "",
                                "trevlomax: note: /dev/sg3 is held by someone; the update goes on without exclusive use\n"},
                      ClaimCase{"HeldByOther", DriveClaim::HeldByOther, 0,
                                "Another program is using this drive.\nClose it, then start the update again.",
                                "trevlomax: /dev/sg3 is held by someone; nothing was sent to the drive\n"},
                      // Unplugged since enumeration: said as it is, not blamed on another program.
                      ClaimCase{"Gone", DriveClaim::Gone, 0,
                                "The drive is no longer where it was found: it was unplugged or replaced.\nConnect "
                                "it, then start the update again.",
                                "trevlomax: /dev/sg3 is held by someone; nothing was sent to the drive\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevlomax::testing
