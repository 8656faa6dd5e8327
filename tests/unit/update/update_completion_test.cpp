// Completion of a drive (readiness wait, success, the new name, the further identity tries) and the
// end of the run (silent end, restart question). The transfer is a one-block family E download.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run/texts.h"
#include "support/update_rig.h"

namespace trevlomax::testing {
namespace {

std::vector<Cdb> OneBlockTransfer() {
  return {InquiryCdb(96, 0xC0), WriteBufferCdb(1, 1, 0, 0, 0x00), WriteBufferCdb(6, 0, 0, 0x8000, 0x00),
          WriteBufferCdb(7, 0, 0, 0, 0x00)};
}

// A drive that does not come back ends the run: one box without caption, exit code 1, the close
// box given back and the program asked to end.
void ExpectFlashMayErrorEnding(const UpdateRig& rig, const Session& s) {
  ASSERT_EQ(rig.window.BoxTexts(),
            std::vector<std::string>{"Flash may error, please close this window and restart your system!"});
  EXPECT_FALSE(rig.window.boxes[0].hasCaption);
  EXPECT_EQ(s.exitCode, 1);
  EXPECT_FALSE(rig.window.closeLocked);
  EXPECT_TRUE(rig.window.terminationRequested);
}

struct CompletionCase {
  const char* name;
  std::vector<ScriptedAnswer> readiness;  // answers to TEST UNIT READY, in order (then good)
  int identityFailures;                   // failed standard Inquiry commands before one answers
  int probes;                             // TEST UNIT READY commands expected
  bool success;
  const char* after = "1.03";             // Revision the drive reports after the update
};

class Completion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, WaitsReportsAndRenamesAsTheDriveAnswers) {
  const CompletionCase& c = GetParam();
  UpdateRig rig(OneBlockPackage(), PlainImage(OneBlockPackage()));
  TestDrive drive;
  drive.after = c.after;
  rig.AddDrive(drive);
  for (const ScriptedAnswer& a : c.readiness) rig.transport.OnCdb({0x00}, a, 1);
  if (c.identityFailures > 0) rig.transport.OnCdb({0x12, 0, 0, 0, 96, 0x00}, ScriptedAnswer::Fail(), c.identityFailures);
  Session& s = rig.Start();
  rig.Run();

  std::vector<Cdb> expected = OneBlockTransfer();
  for (int i = 0; i < c.probes; ++i) expected.push_back(TestUnitReadyCdb());
  const int inquiries = std::min(c.identityFailures + 1, 4);
  for (int i = 0; i < inquiries; ++i) expected.push_back(InquiryCdb(96, 0x00));
  ASSERT_EQ(rig.Sent(), expected);

  EXPECT_EQ(rig.window.progressPositions, (std::vector<int>{72, 90}));
  // Success is shown only for a drive that answered outside its boot state.
  EXPECT_EQ(rig.window.statusTexts.back() == "Update Successful", c.success);
  EXPECT_FALSE(s.command.LongCommandMode);
  EXPECT_EQ(rig.clock.sleeps, (c.identityFailures > 0 ? std::vector<uint32_t>{1000} : std::vector<uint32_t>{}));
  if (!c.success) {
    EXPECT_EQ(rig.window.driveItems[0], DriveNameOf("1.02"));
  } else if (c.identityFailures == 0) {
    EXPECT_EQ(rig.window.driveItems[0], DriveNameOf("1.03"));
    EXPECT_EQ(rig.window.driveSelection, 0);
    EXPECT_TRUE(rig.window.driveListFocused);
  } else {
    EXPECT_EQ(rig.window.driveItems[0], DriveNameOf("1.02"));  // a later answer leaves the list alone
    EXPECT_FALSE(rig.window.driveListFocused);
  }
  if (c.success) {
    EXPECT_EQ(rig.window.BoxTexts(), std::vector<std::string>{texts::kRestartQuestion});
    EXPECT_EQ(s.exitCode, 0);
    EXPECT_TRUE(rig.window.closeLocked);
  } else {
    ExpectFlashMayErrorEnding(rig, s);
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
                      CompletionCase{"IdentityFailsFourTimes", {}, 4, 1, false},
                      CompletionCase{"ComesBackInBootState", {}, 0, 1, false, "BOOT"},
                      CompletionCase{"BootStateOnALaterAnswer", {}, 2, 1, false, "BOOT"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadinessCase {
  const char* name;
  uint16_t timeout;          // CommandTimeout, seconds
  int unitAttentions;        // before the drive is ready; -1: it never leaves unit attention
  uint32_t msPerAnswer;      // virtual time each answer takes
  int probes;                // TEST UNIT READY commands expected
  bool success;
};

class ReadinessWait : public ::testing::TestWithParam<ReadinessCase> {};

// Probes follow each other with no pause; the wait ends after CommandTimeout seconds or 10,000
// commands, and a drive still in unit attention then is a failed update.
TEST_P(ReadinessWait, ProbesWithoutPauseUpToItsBound) {
  const ReadinessCase& c = GetParam();
  PackageRecipe recipe = OneBlockPackage();
  recipe.timeout = c.timeout;
  UpdateRig rig(recipe, PlainImage(recipe));
  rig.transport.system = &rig.clock;
  if (c.unitAttentions < 0) {
    rig.transport.OnCdb({0x00}, UnitAttention().After(c.msPerAnswer));
  } else {
    rig.transport.OnCdb({0x00}, UnitAttention().After(c.msPerAnswer), c.unitAttentions);
  }
  Session& s = rig.Start();
  rig.Run();

  std::vector<Cdb> expected = OneBlockTransfer();
  for (int i = 0; i < c.probes; ++i) expected.push_back(TestUnitReadyCdb());
  if (c.success) expected.push_back(InquiryCdb(96, 0x00));
  ASSERT_EQ(rig.Sent(), expected);
  EXPECT_TRUE(rig.clock.sleeps.empty() || c.msPerAnswer > 0) << "no pause of the wait's own";
  if (c.success) {
    EXPECT_EQ(rig.window.BoxTexts(), std::vector<std::string>{texts::kRestartQuestion});
    EXPECT_EQ(s.exitCode, 0);
    return;
  }
  ExpectFlashMayErrorEnding(rig, s);
  EXPECT_EQ(rig.transport.releaseCalls, 1);
  EXPECT_EQ(std::count(rig.window.statusTexts.begin(), rig.window.statusTexts.end(), "Update Successful"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadinessWait,
    ::testing::Values(ReadinessCase{"TwentyUnitAttentions", 3, 20, 0, 21, true},
                      ReadinessCase{"NeverClearsCommandBound", 3, -1, 0, 10000, false},
                      // 1 s an answer: after the third answer 3 s have passed.
                      ReadinessCase{"NeverClearsTimeBound", 3, -1, 1000, 3, false},
                      ReadinessCase{"ClearsJustInTime", 3, 2, 1000, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadinessWait, AfterTheLoaderAStuckDriveEndsTheUpdateBeforeTheMainSequence) {
  PackageRecipe recipe = OneBlockPackage();
  recipe.model = "PRL-330";
  recipe.flashOptions = 0x02;  // the loader step
  UpdateRig rig(recipe, PlainImage(recipe));
  rig.transport.OnCdb({0x00}, UnitAttention());
  Session& s = rig.Start();
  rig.Run();

  std::vector<Cdb> expected = {InquiryCdb(96, 0xC0), WriteBufferCdb(1, 1, 0, 0, 0x00),
                               WriteBufferCdb(6, 0, 0, 0x8000, 0x40), WriteBufferCdb(7, 0, 0, 0, 0x40)};
  for (int i = 0; i < 10000; ++i) expected.push_back(TestUnitReadyCdb());
  ASSERT_EQ(rig.Sent(), expected);
  ExpectFlashMayErrorEnding(rig, s);
}

TEST(Completion, AnotherRevisionThanTheFirmwareSentIsASuccessWithOneWarning) {
  const std::filesystem::path trace = std::filesystem::path(TREVLOMAX_TEST_TMP) / "completion_warning.trace";
  std::filesystem::create_directories(trace.parent_path());
  std::filesystem::remove(trace);
  UpdateRig rig(OneBlockPackage(), PlainImage(OneBlockPackage()));
  TestDrive drive;
  drive.after = "1.04";  // the package carries 1.03
  rig.AddDrive(drive);
  Session& s = rig.Start();
  std::ostringstream err;
  s.errorStream = &err;
  ASSERT_TRUE(s.command.OpenTrace(trace.string()));
  rig.Run();

  const std::string warning =
      "warning: the drive reports revision \"1.04\" after the update; the firmware sent has version \"1.03\"";
  EXPECT_EQ(err.str(), "trevlomax: " + warning + "\n");
  std::ifstream in(trace);
  std::string line;
  int notes = 0;
  while (std::getline(in, line))
    if (line[0] == '#') {
      EXPECT_EQ(line, "# " + warning);
      ++notes;
    }
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(rig.window.statusTexts.back(), "Update Successful");
  EXPECT_EQ(rig.window.driveItems[0], DriveNameOf("1.04"));
  EXPECT_EQ(rig.window.BoxTexts(), std::vector<std::string>{texts::kRestartQuestion});
  EXPECT_EQ(s.exitCode, 0);
}

TEST(EndOfRun, SilentRunEndsWithZeroAndOnlyATerminateRequest) {
  UpdateRig rig(OneBlockPackage(), PlainImage(OneBlockPackage()));
  Session& s = rig.Start();
  s.silentMode = true;
  s.exitCode = 7;
  rig.Run();
  EXPECT_TRUE(rig.window.boxes.empty());
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_TRUE(rig.window.terminationRequested);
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
    const MessageBoxContent& box = rig.window.boxes[0];
    EXPECT_EQ(box.text,
              "Update Successful.\nPlease re-boot your computer and that all unsaved data should be saved before "
              "rebooting the system.");
    EXPECT_TRUE(box.hasCaption);
    EXPECT_EQ(box.caption, "Trevlo ");
    EXPECT_EQ(box.buttons, Buttons::YesNo);
    EXPECT_TRUE(box.informationIcon);
    EXPECT_TRUE(box.defaultNo) << "Enter by reflex must not restart the computer";
    EXPECT_EQ(s.exitCode, answer == Answer::Yes ? 3010 : 0);
    // The application asks for the reboot after its logs are closed; the procedure only records it.
    EXPECT_EQ(s.rebootRequested, answer == Answer::Yes);
    EXPECT_EQ(rig.clock.rebootRequests, 0);
    EXPECT_TRUE(rig.window.terminationRequested);
    EXPECT_EQ(rig.transport.releaseCalls, 1);
    EXPECT_FALSE(rig.window.updateTimerEnabled);
  }
}

}  // namespace
}  // namespace trevlomax::testing
