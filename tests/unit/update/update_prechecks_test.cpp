// The frame of the update procedure: the window lock, no accepted drive, the identity read and the
// version questions, boot state, the dispatch on the model code, two drives.
#include <gtest/gtest.h>

#include "run/texts.h"
#include "support/update_rig.h"

namespace trevlomax::testing {
namespace {

// The first WRITE BUFFER of family D tells that the transfer started.
bool TransferStarted(const UpdateRig& rig) {
  // Opcode 0x3B in the first byte of any sent CDB counts as a started transfer. The identity read
  // is an INQUIRY (0x12) and never matches, so a pass refused after that read returns false.
  for (const auto& c : rig.Sent())
    if (c[0] == 0x3B) return true;
  return false;
}

TEST(UpdateFrame, LocksTheWindowAndEndsWithTheTimerOff) {
  UpdateRig rig(PackageRecipe{}, PlainImage(PackageRecipe{}));
  Session& s = rig.Start();
  // Flash is enabled and the timer is off before the run. This shows that the procedure itself
  // switches flash off and leaves the timer off at the end, whatever the rig's defaults are.
  rig.window.flashEnabled = true;
  rig.window.updateTimerEnabled = false;
  rig.Run();
  const auto& e = rig.window.events;
  // Only the first four window events are pinned, in this order; any later events are not checked.
  ASSERT_GE(e.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(e.begin(), e.begin() + 4),
            (std::vector<std::string>{"bbFlash off", "btnExit off", "lock close", "Timer2 on"}));
  EXPECT_FALSE(rig.window.flashEnabled);
  EXPECT_FALSE(rig.window.exitEnabled);
  EXPECT_TRUE(rig.window.closeLocked);  // success paths keep the lock until the end
  EXPECT_FALSE(rig.window.updateTimerEnabled);
  EXPECT_EQ(s.discovery.UpdateCount, 0);
}

TEST(UpdateFrame, NoAcceptedDriveEndsWithTheMismatchMessage) {
  UpdateRig rig(PackageRecipe{}, PlainImage(PackageRecipe{}));
  // With nothing accepted, the run ends before the identity read. The transport is released once
  // and termination is requested, unlike the unknown-model stop below.
  Session& s = rig.Start({});
  rig.Run();
  EXPECT_TRUE(rig.Sent().empty());
  ASSERT_EQ(rig.window.BoxTexts(), std::vector<std::string>{"The device does not match with this FW !!! "});
  EXPECT_FALSE(rig.window.boxes[0].hasCaption);
  EXPECT_FALSE(rig.window.boxes[0].informationIcon);
  EXPECT_EQ(rig.window.boxes[0].buttons, Buttons::Ok);
  EXPECT_TRUE(rig.window.terminationRequested);
  EXPECT_EQ(rig.transport.releaseCalls, 1);
  EXPECT_EQ(s.exitCode, 1);
}

TEST(UpdateFrame, ModelInNoFamilyStopsWithTheCloseBoxBack) {
  PackageRecipe recipe;
  // A model outside every family is only found out after the identity read. This stop unlocks the
  // close box but leaves flash and exit off, neither terminates nor releases the transport, and
  // still sets exit code 1.
  recipe.model = "BHT-740";
  UpdateRig rig(recipe, PlainImage(recipe));
  Session& s = rig.Start();
  rig.Run();
  EXPECT_EQ(rig.Sent(), std::vector<Cdb>{InquiryCdb(96, 0xC0)});
  ASSERT_EQ(rig.window.BoxTexts(), std::vector<std::string>{"Not support this Model!\nPlease contact your vendor!"});
  EXPECT_FALSE(rig.window.boxes[0].hasCaption);
  EXPECT_FALSE(rig.window.closeLocked);
  EXPECT_FALSE(rig.window.flashEnabled);
  EXPECT_FALSE(rig.window.exitEnabled);
  EXPECT_FALSE(rig.window.terminationRequested);  // the application keeps running
  EXPECT_EQ(rig.transport.releaseCalls, 0);
  EXPECT_EQ(s.exitCode, 1);
}

// One row of the version table. expectedBox is compared against the boxes shown before any restart
// question.
struct VersionCase {
  const char* name;
  const char* model;
  const char* packageVersion;
  const char* driveRevision;
  bool bootState;
  Answer answer;               // to a question, if one is asked
  const char* expectedBox;     // nullptr: no box before the transfer
  bool transfer;
  int32_t exitCode;
};

class VersionChecks : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionChecks, AskOrRefuseAsTheVersionsSay) {
  const VersionCase& c = GetParam();
  PackageRecipe recipe;
  recipe.model = c.model;
  recipe.version = c.packageVersion;
  UpdateRig rig(recipe, PlainImage(recipe));
  TestDrive drive;
  drive.before = c.driveRevision;
  rig.AddDrive(drive);
  Session& s = rig.Start();
  // Set after Start, so the row's boot state replaces whatever the rig's discovery put there.
  s.discovery.BootStateFound = c.bootState;
  // The first answer goes to the version question when one is asked, and the trailing No goes to
  // the restart question after a transfer. Rows that ask nothing all give No, so the restart
  // question gets No either way.
  rig.window.answers = {c.answer, Answer::No};
  rig.Run();

  std::vector<std::string> boxes = rig.window.BoxTexts();
  // A started transfer always ends with the restart question, so it is taken off the end to leave
  // only the boxes shown before the write.
  if (c.transfer) {
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), texts::kRestartQuestion);
    boxes.pop_back();
  }
  if (c.expectedBox) {
    ASSERT_EQ(boxes, std::vector<std::string>{c.expectedBox});
    const MessageBoxContent& box = rig.window.boxes[0];
    EXPECT_TRUE(box.hasCaption);
    EXPECT_EQ(box.caption, "Trevlo");
    EXPECT_TRUE(box.informationIcon);
    // Writing the same or an older version again is a choice, never the reflex of one Enter.
    if (box.buttons == Buttons::YesNo) {
      EXPECT_TRUE(box.defaultNo) << box.text;
    }
  } else {
    EXPECT_TRUE(boxes.empty());
  }
  EXPECT_EQ(TransferStarted(rig), c.transfer);
  // Refused or declined rows must stop after the single identity read, with the close lock
  // released, termination requested and one transport release.
  if (!c.transfer) {
    EXPECT_EQ(rig.Sent(), std::vector<Cdb>{InquiryCdb(96, 0xC0)});
    EXPECT_FALSE(rig.window.closeLocked);
    EXPECT_TRUE(rig.window.terminationRequested);
    EXPECT_EQ(rig.transport.releaseCalls, 1);
  }
  EXPECT_EQ(s.exitCode, c.exitCode);
}

// These texts are compared as whole strings, so any change in wording, spacing or punctuation
// fails the rows that use them.
const char* const kOlder = "The FW is older than previous one. Do you want to continue?";
const char* const kSame = "The FW is the same as previous one. Do you want to continue?";
const char* const kMismatch = "FW does not match with device or does not select proper update FW !!";

// Reading the rows: 1.03 against 1.02 is newer and needs no question, while equal or older
// versions ask with Yes/No. A differing separator is not compared. A lower-case first character on
// either side is refused as a mismatch with exit code 1. A found boot state skips both the checks
// and the question, even for the revision BOOT.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionChecks,
    ::testing::Values(
        VersionCase{"Newer", "MXA-512", "1.03", "1.02", false, Answer::No, nullptr, true, 0},
        VersionCase{"SameNo", "MXA-512", "1.03", "1.03", false, Answer::No, kSame, false, 0},
        VersionCase{"SameYes", "MXA-512", "1.03", "1.03", false, Answer::Yes, kSame, true, 0},
        VersionCase{"OlderNo", "MXA-512", "1.03", "1.04", false, Answer::No, kOlder, false, 0},
        VersionCase{"OlderYes", "FQE-418", "1.03", "1.09", false, Answer::Yes, kOlder, true, 0},
        // 300 wraps to 44, below 150.
        VersionCase{"WrapsModulo256", "MXA-512", "3.00", "1.50", false, Answer::No, kOlder, false, 0},
        // Three-digit models do not compare the first character: 2.03 is just newer.
        VersionCase{"ThreeDigitFirstCharNotChecked", "KEV-377", "1.03", "2.03", false, Answer::No, kOlder, false, 0},
        VersionCase{"SeparatorDiffers", "MXA-512", "1.03", "1-03", false, Answer::No, nullptr, true, 0},
        VersionCase{"LowerCaseDriveFirstChar", "FQE-418", "B.03", "b.03", false, Answer::No, kMismatch, false, 1},
        VersionCase{"LowerCasePackageFirstChar", "FQE-418", "b.03", "b.02", false, Answer::No, kMismatch, false, 1},
        VersionCase{"BootStateSkipsChecks", "FQE-418", "1.03", "BOOT", true, Answer::No, nullptr, true, 0},
        VersionCase{"BootStateSkipsQuestion", "MXA-512", "1.03", "1.03", true, Answer::No, nullptr, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a fresh revision the checks would compare the values of an earlier read (another drive's,
// or none): the drive is not written.
TEST(UpdateIdentity, AFailedReadEndsThePassBeforeAnyWrite) {
  UpdateRig rig(PackageRecipe{}, PlainImage(PackageRecipe{}));
  // Only one INQUIRY with these bytes is scripted to fail, which is the identity read of this
  // single drive's pass, so the drive's revision 1.03 is never read.
  rig.transport.OnCdb({0x12, 0, 0, 0, 96, 0xC0}, ScriptedAnswer::Fail(), 1);
  TestDrive drive;
  drive.before = "1.03";
  rig.AddDrive(drive);
  Session& s = rig.Start();
  rig.Run();
  EXPECT_FALSE(TransferStarted(rig));
  EXPECT_EQ(rig.window.BoxTexts(), std::vector<std::string>{texts::kFirmwareDoesNotMatch});
  EXPECT_EQ(s.exitCode, 1);
}

TEST(UpdateIdentity, DriveVersionNumberByDigitCount) {
  struct Row {
    const char* model;
    const char* revision;
    uint8_t number;
  };
  // For MXA-512 and PRL-330 all three digits form the number, kept in a uint8_t, so 3.00 gives
  // 300, which becomes 44. For CYG-903 only the two digits after the separator count: 1.57 gives
  // 57 and 9.05 gives 5.
  for (const Row& row : {Row{"MXA-512", "1.02", 102}, Row{"PRL-330", "3.00", 44}, Row{"CYG-903", "1.57", 57},
                         Row{"CYG-903", "9.05", 5}}) {
    PackageRecipe recipe;
    recipe.model = row.model;
    UpdateRig rig(recipe, PlainImage(recipe));
    // Stop right after the identity read: the first transfer command fails.
    rig.transport.When([](const TransportRequest& r) { return r.cdb[0] != 0x12; }, ScriptedAnswer::Fail());
    TestDrive drive;
    drive.before = row.revision;
    rig.AddDrive(drive);
    Session& s = rig.Start();
    s.discovery.BootStateFound = true;  // skip the questions; the read still runs
    rig.Run();
    EXPECT_EQ(s.update.DriveVersionNumber, row.number) << row.model << " " << row.revision;
    // Both characters are stored as read, even when the boot state skips the comparisons.
    EXPECT_EQ(s.discovery.DriveMajorChar, row.revision[0]);
    EXPECT_EQ(s.discovery.DriveSeparatorChar, row.revision[1]);
  }
}

TEST(UpdateFrame, TwoDrivesLastAcceptedFirstOneRestartQuestion) {
  UpdateRig rig(PackageRecipe{}, PlainImage(PackageRecipe{}));
  TestDrive first, second;
  first.host = 1;
  first.before = "1.03";
  second.host = 2;
  second.before = "1.03";
  rig.AddDrive(first);
  rig.AddDrive(second);
  Session& s = rig.Start({0, 1});
  // Both drives are accepted. The answers give Yes to each drive's same-version question and No to
  // the restart question.
  rig.window.answers = {Answer::Yes, Answer::Yes, Answer::No};
  rig.Run();

  EXPECT_EQ(rig.window.BoxTexts(), (std::vector<std::string>{kSame, kSame, texts::kRestartQuestion}));
  // Every command of the first pass goes to the drive accepted last.
  const auto& requests = rig.transport.requests;
  // Each drive gets one identity read, the 64 + 184 family D blocks and two more commands, which
  // makes 251 requests per drive.
  const size_t perDrive = 1 + 64 + 184 + 2;
  ASSERT_EQ(requests.size(), 2 * perDrive);
  for (size_t i = 0; i < requests.size(); ++i)
    ASSERT_EQ(requests[i].address, i < perDrive ? second.Address() : first.Address()) << i;
  EXPECT_EQ(rig.window.driveItems, (std::vector<std::string>{DriveNameOf("1.03"), DriveNameOf("1.03")}));
  // The selection rests on index 0, the first drive, which is the one updated last.
  EXPECT_EQ(rig.window.driveSelection, 0);
  EXPECT_EQ(s.discovery.UpdateCount, 0);
  EXPECT_EQ(s.exitCode, 0);
}

TEST(UpdateFrame, TwoDrivesNoToTheSecondQuestionStopsBeforeTheSecondDrive) {
  UpdateRig rig(PackageRecipe{}, PlainImage(PackageRecipe{}));
  TestDrive first, second;
  first.before = second.before = "1.03";
  second.host = 2;
  rig.AddDrive(first);
  rig.AddDrive(second);
  Session& s = rig.Start({0, 1});
  // The answers are Yes to the second drive's question and No to the first drive's, which comes
  // second; that pass ends after its identity read.
  rig.window.answers = {Answer::Yes, Answer::No};
  rig.Run();
  EXPECT_EQ(rig.window.BoxTexts(), (std::vector<std::string>{kSame, kSame}));
  EXPECT_EQ(rig.transport.requests.back().address, first.Address());
  EXPECT_EQ(rig.Sent().back(), InquiryCdb(96, 0xC0));
  // Declining a later drive is not a failure: the exit code is 0 even though one accepted drive
  // was left unwritten.
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_TRUE(rig.window.terminationRequested);
}

}  // namespace
}  // namespace trevlomax::testing
