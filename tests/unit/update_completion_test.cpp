// Completion of a drive (readiness wait, success, the new name, the further identity tries) and the
// end of the run (silent end, restart question). The transfer is a one-block family E download.
#include <gtest/gtest.h>

#include "support/update_rig.h"
#include "update/update_texts.h"

namespace trevlomax::testing {
namespace {

// A total length equal to the block size makes the family E transfer exactly one 0x8000-byte
// block.
PackageSpec OneBlockPackage() {
  PackageSpec spec;
  spec.model = "TOB-648";
  spec.totalLength = 0x8000;
  spec.blockSize = 0x8000;
  return spec;
}

// These are the commands every case sends before completion: the identity read, then three WRITE
// BUFFER commands. Each case appends its probes and standard INQUIRYs.
std::vector<Cdb> OneBlockTransfer() {
  return {InquiryCdb(96, 0xC0), WriteBufferCdb(1, 1, 0, 0, 0x00), WriteBufferCdb(6, 0, 0, 0x8000, 0x00),
          WriteBufferCdb(7, 0, 0, 0, 0x00)};
}

struct CompletionCase {
  const char* name;
  std::vector<ScriptedAnswer> readiness;  // answers to TEST UNIT READY, in order (then good)
  int identityFailures;                   // failed standard Inquiry commands before one answers
  int probes;                             // TEST UNIT READY commands expected
  bool success;
};

class Completion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, WaitsReportsAndRenamesAsTheDriveAnswers) {
  const CompletionCase& c = GetParam();
  UpdateRig rig(OneBlockPackage(), PlainImage(OneBlockPackage()));
  // A count of 1 per OnCdb makes the readiness answers get consumed one after another, in the
  // listed order.
  for (const ScriptedAnswer& a : c.readiness) rig.transport.OnCdb({0x00}, a, 1);
  if (c.identityFailures > 0) rig.transport.OnCdb({0x12, 0, 0, 0, 96, 0x00}, ScriptedAnswer::Fail(), c.identityFailures);
  Session& s = rig.Start();
  rig.Run();

  std::vector<Cdb> expected = OneBlockTransfer();
  for (int i = 0; i < c.probes; ++i) expected.push_back(TestUnitReadyCdb());
  // There are at most four standard INQUIRYs. Three failures still end with an answer on the
  // fourth, while four failures leave none and the drive is reported as failed.
  const int inquiries = std::min(c.identityFailures + 1, 4);
  for (int i = 0; i < inquiries; ++i) expected.push_back(InquiryCdb(96, 0x00));
  ASSERT_EQ(rig.Sent(), expected);

  EXPECT_EQ(rig.window.progressPositions, (std::vector<int>{72, 90}));
  EXPECT_EQ(rig.window.statusTexts.back(), "Update Successful");
  EXPECT_FALSE(s.command.LongCommandMode);
  // There is a single 1000 ms sleep whether the read failed once, three times or four; without a
  // failure the clock never sleeps.
  EXPECT_EQ(rig.clock.sleeps, (c.identityFailures > 0 ? std::vector<uint32_t>{1000} : std::vector<uint32_t>{}));
  if (c.identityFailures == 0) {
    EXPECT_EQ(rig.window.driveItems[0], DriveNameOf("1.03"));
    EXPECT_EQ(rig.window.driveSelection, 0);
    EXPECT_TRUE(rig.window.driveListFocused);
  } else {
    EXPECT_EQ(rig.window.driveItems[0], DriveNameOf("1.02"));  // a later answer leaves the list alone
    EXPECT_FALSE(rig.window.driveListFocused);
  }
  if (c.success) {
    EXPECT_EQ(rig.window.BoxTexts(), std::vector<std::string>{texts::kRestartQuestion});
    EXPECT_EQ(s.ExitCode, 0);
    EXPECT_TRUE(rig.window.closeLocked);
  } else {
    ASSERT_EQ(rig.window.BoxTexts(),
              std::vector<std::string>{"Flash may error, please close this window and restart your system!"});
    EXPECT_FALSE(rig.window.boxes[0].hasCaption);
    EXPECT_EQ(s.ExitCode, 1);
    EXPECT_FALSE(rig.window.closeLocked);
    EXPECT_TRUE(rig.window.terminationRequested);
    EXPECT_EQ(rig.transport.releaseCalls, 1);
    EXPECT_TRUE(rig.window.updateTimerEnabled);  // the end of the run was never reached
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Completion,
    ::testing::Values(CompletionCase{"ReadyAtOnce", {}, 0, 1, true},
                      CompletionCase{"UnitAttentionThenReady", {UnitAttention(), UnitAttention()}, 0, 3, true},
                      CompletionCase{"UnitAttentionThenNotReady", {UnitAttention(), NotReady()}, 0, 2, true},
                      CompletionCase{"NotReadyAtOnce", {NotReady()}, 0, 1, true},
                      CompletionCase{"IdentityFailsOnce", {}, 1, 1, true},
                      CompletionCase{"IdentityFailsThreeTimes", {}, 3, 1, true},
                      CompletionCase{"IdentityFailsFourTimes", {}, 4, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadinessWait, StopsAfterCommandTimeoutSecondsOfUnitAttention) {
  PackageSpec spec = OneBlockPackage();
  spec.timeout = 30;
  UpdateRig rig(spec, PlainImage(spec));
  rig.transport.OnCdb({0x00}, UnitAttention());
  Session& s = rig.Start();
  rig.Run();

  const auto sent = rig.Sent();
  std::vector<Cdb> expected = OneBlockTransfer();
  // Ten probes back to back, then one a second until 30 s have passed.
  for (int i = 0; i < 1 + 10 + 30; ++i) expected.push_back(TestUnitReadyCdb());
  expected.push_back(InquiryCdb(96, 0x00));
  ASSERT_EQ(sent, expected);
  EXPECT_EQ(rig.clock.NowMs(), 30000u);
  EXPECT_EQ(rig.window.BoxTexts(), std::vector<std::string>{texts::kRestartQuestion});
  EXPECT_EQ(s.ExitCode, 0);
}

TEST(EndOfRun, SilentRunEndsWithZeroAndOnlyATerminateRequest) {
  UpdateRig rig(OneBlockPackage(), PlainImage(OneBlockPackage()));
  Session& s = rig.Start();
  // Exit code 7 is set before the run to show that silent mode overwrites it with 0.
  s.SilentMode = 1;
  s.ExitCode = 7;
  rig.Run();
  EXPECT_TRUE(rig.window.boxes.empty());
  EXPECT_EQ(s.ExitCode, 0);
  EXPECT_TRUE(rig.window.terminationRequested);
  // Silent mode neither releases the transport nor asks for a reboot; it only requests
  // termination.
  EXPECT_EQ(rig.transport.releaseCalls, 0);
  EXPECT_EQ(rig.clock.rebootRequests, 0);
  EXPECT_FALSE(rig.window.updateTimerEnabled);
}

TEST(EndOfRun, RestartQuestionYesAndNo) {
  for (Answer answer : {Answer::Yes, Answer::No}) {
    UpdateRig rig(OneBlockPackage(), PlainImage(OneBlockPackage()));
    Session& s = rig.Start();
    rig.window.answers = {answer};
    rig.Run();
    ASSERT_EQ(rig.window.boxes.size(), 1u);
    const MessageBoxSpec& box = rig.window.boxes[0];
    EXPECT_EQ(box.text,
              "Update Successful.\nPlease re-boot your computer and that all unsaved data should be saved before "
              "rebooting the system.");
    EXPECT_TRUE(box.hasCaption);
    // The caption carries a trailing space, unlike the version questions' caption.
    EXPECT_EQ(box.caption, "Trevlo ");
    EXPECT_EQ(box.buttons, Buttons::YesNo);
    EXPECT_TRUE(box.informationIcon);
    // Yes gives exit code 3010 and one reboot request, and No gives 0 and none; both release the
    // transport once.
    EXPECT_EQ(s.ExitCode, answer == Answer::Yes ? 3010 : 0);
    EXPECT_EQ(rig.clock.rebootRequests, answer == Answer::Yes ? 1 : 0);
    EXPECT_TRUE(rig.window.terminationRequested);
    EXPECT_EQ(rig.transport.releaseCalls, 1);
    EXPECT_FALSE(rig.window.updateTimerEnabled);
  }
}

}  // namespace
}  // namespace trevlomax::testing
