// Families A to D with plain packages: command sequences from the family tables, the bytes each
// block carried, progress marks, the lengths left for the rest of the run, and the error exits.
#include <gtest/gtest.h>

#include "run/texts.h"
#include "support/update_rig.h"

namespace trevlomax::testing {
namespace {

// Block size of every WRITE BUFFER mode 5 pass here, and the BlockSize the session should hold
// afterwards.
constexpr uint32_t kBlock = 0x2000;

// One pass of block writes: where its data starts in the slot, how many blocks it sends, and the
// CONTROL byte each of them carries.
struct Pass {
  uint32_t sourceBase;  // kFromStart: StartOffset
  uint32_t count;
  uint8_t control;
};
// Marker for a pass whose data starts at StartOffset instead of a fixed base.
constexpr uint32_t kFromStart = UINT32_MAX;

// totalLengthAfter is the TotalLength the session holds after the run; for B and D it equals the
// base of the first pass.
struct ModeFiveCase {
  const char* name;
  const char* model;
  uint16_t startOffset;
  bool writeCompatCode;
  std::vector<Pass> passes;
  std::vector<int> positions;  // progress positions with CommandTimeout 90, completion included
  uint32_t totalLengthAfter;
};

class ModeFiveFamilies : public ::testing::TestWithParam<ModeFiveCase> {};

TEST_P(ModeFiveFamilies, SendsThePassesOfTheTableFromTheSlot) {
  const ModeFiveCase& c = GetParam();
  PackageRecipe recipe;
  recipe.model = c.model;
  recipe.startOffset = c.startOffset;
  UpdateRig rig(recipe, PlainImage(recipe));
  Session& s = rig.Start();
  s.discovery.WriteCompatCode = c.writeCompatCode;
  rig.Run();

  const uint8_t* slot = rig.Slot();
  std::vector<Cdb> expected = {InquiryCdb(96, 0xC0)};
  if (c.writeCompatCode)  // no member read: the code bytes are slot bytes 0, 2 and 4
    expected.push_back(WriteBufferRawCdb(5, 0, slot[0], slot[2], slot[4], 6, 0xC0));
  // Every block's CDB offset counts from StartOffset whatever the pass, while its data comes from
  // the pass's own base; family B's first pass addresses StartOffset + i * 0x2000 but carries slot
  // bytes from 0x1A0000 + i * 0x2000.
  for (const Pass& p : c.passes)
    for (uint32_t i = 0; i < p.count; ++i)
      expected.push_back(WriteBufferCdb(5, 0, c.startOffset + i * kBlock, kBlock, p.control));
  expected.push_back(TestUnitReadyCdb());
  expected.push_back(InquiryCdb(96, 0x00));
  ASSERT_EQ(rig.Sent(), expected);

  // Command 0 is the opening Inquiry, so the data checks begin at 1, or at 2 after a code write.
  size_t r = 1;
  if (c.writeCompatCode) {
    EXPECT_TRUE(rig.DataIs(r, slot, recipe.identityOffset + 1018, 6));
    ++r;
  }
  for (const Pass& p : c.passes) {
    const uint32_t base = p.sourceBase == kFromStart ? c.startOffset : p.sourceBase;
    for (uint32_t i = 0; i < p.count; ++i, ++r)
      ASSERT_TRUE(rig.DataIs(r, slot, base + i * kBlock, kBlock)) << "block " << i << " of pass at " << base;
  }

  // The marks depend on the family: D starts with 0, B and D add 18, and all of them end 30, 72,
  // 72, 90.
  EXPECT_EQ(rig.window.progressPositions, c.positions);
  EXPECT_EQ(rig.window.progress.minimum, 0);
  EXPECT_EQ(rig.window.progress.maximum, 90);
  EXPECT_EQ(rig.window.statusTexts, (std::vector<std::string>{"Upload...", "Update Successful"}));
  // TotalLength is replaced by the table's value: the first pass's base for B and D, 0x100000 for
  // C.
  EXPECT_EQ(s.params.TotalLength, c.totalLengthAfter);
  EXPECT_EQ(s.params.BlockSize, kBlock);
  EXPECT_EQ(rig.window.driveItems[0], DriveNameOf("1.03"));
  EXPECT_EQ(rig.window.BoxTexts(), std::vector<std::string>{texts::kRestartQuestion});
  EXPECT_EQ(s.exitCode, 0);
}

// Within each family the cases vary only StartOffset and the code write; the passes, marks and
// lengths stay the same.
INSTANTIATE_TEST_SUITE_P(
    Table, ModeFiveFamilies,
    ::testing::Values(
        ModeFiveCase{"B", "FQE-418", 0, false, {{0x1A0000, 32, 0x00}, {kFromStart, 208, 0x40}}, {18, 30, 72, 72, 90}, 0x1A0000},
        ModeFiveCase{"B_StartOffset0x100", "YEL-375", 0x100, false, {{0x1A0000, 32, 0x00}, {kFromStart, 208, 0x40}},
                     {18, 30, 72, 72, 90}, 0x1A0000},
        ModeFiveCase{"B_WriteCompatCode", "QIS-421", 0, true, {{0x1A0000, 32, 0x00}, {kFromStart, 208, 0x40}},
                     {18, 30, 72, 72, 90}, 0x1A0000},
        ModeFiveCase{"C", "GNO-65C", 0, false, {{kFromStart, 128, 0x40}}, {30, 72, 72, 90}, 0x100000},
        ModeFiveCase{"C_WriteCompatCode", "HUP-59F", 0x40, true, {{kFromStart, 128, 0x40}}, {30, 72, 72, 90}, 0x100000},
        ModeFiveCase{"D", "MXA-512", 0, false, {{0x170000, 64, 0x00}, {kFromStart, 184, 0x40}}, {0, 18, 30, 72, 72, 90},
                     0x170000},
        ModeFiveCase{"D_StartOffset", "KEV-377", 0x200, false, {{0x170000, 64, 0x00}, {kFromStart, 184, 0x40}},
                     {0, 18, 30, 72, 72, 90}, 0x170000}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Family A ---

PackageRecipe FamilyA(uint32_t totalLength = 0x1F0000, uint16_t startOffset = 0) {
  // Family A sends 0x8000-byte blocks, and the 0x05 flash options come back in its commit; the
  // default length 0x1F0000 gives 62 blocks.
  PackageRecipe recipe;
  recipe.model = "CYG-903";
  recipe.flashOptions = 0x05;
  recipe.totalLength = totalLength;
  recipe.blockSize = 0x8000;
  recipe.startOffset = startOffset;
  return recipe;
}

std::vector<Cdb> FamilyABlocks(const PackageRecipe& recipe) {
  std::vector<Cdb> cdbs;
  // Integer division drops a remainder: 0x1F0100 / 0x8000 is 62, so the last 0x100 bytes are never
  // sent.
  for (uint32_t i = 0; i < recipe.totalLength / recipe.blockSize; ++i)
    cdbs.push_back(WriteBlockCdb(recipe.startOffset + i * recipe.blockSize, recipe.blockSize));
  return cdbs;
}

TEST(UpdateFamilyA, WritesWholeBlocksThenCommitsWithTheFlashOptions) {
  for (uint32_t totalLength : {0x1F0000u, 0x1F0000u + 0x100u}) {  // a remainder is not sent
    PackageRecipe recipe = FamilyA(totalLength, 0x100);
    UpdateRig rig(recipe, PlainImage(recipe));
    Session& s = rig.Start();
    rig.Run();

    std::vector<Cdb> expected = {InquiryCdb(96, 0xC0)};
    Append(expected, FamilyABlocks(recipe));
    // The opening Inquiry plus 62 blocks, for both lengths.
    ASSERT_EQ(expected.size(), 1u + 62u);
    expected.push_back(CommitCdb(0x05));
    expected.push_back(TestUnitReadyCdb());
    expected.push_back(InquiryCdb(96, 0x00));
    ASSERT_EQ(rig.Sent(), expected);
    for (uint32_t i = 0; i < 62; ++i)
      ASSERT_TRUE(rig.DataIs(1 + i, rig.Slot(), 0x100 + i * 0x8000, 0x8000)) << i;
    EXPECT_FALSE(s.command.LongCommandMode);
    EXPECT_EQ(s.params.TotalLength, totalLength);  // family A keeps the package's lengths
    ASSERT_GE(rig.window.progressPositions.size(), 2u);
    EXPECT_EQ(rig.window.progressPositions.back(), 90);
    // end()[-2] is the mark just before the final 90.
    EXPECT_EQ(rig.window.progressPositions.end()[-2], 72);
    EXPECT_EQ(rig.window.statusTexts.front(), "Upload...");
    EXPECT_EQ(rig.window.statusTexts.back(), "Update Successful");
    EXPECT_EQ(rig.window.driveItems[0], DriveNameOf("1.03"));
    EXPECT_EQ(s.exitCode, 0);
  }
}

// inquiryAnswers false makes the first standard Inquiry after the commit fail; revisionAfter is
// what the drive then reports.
struct CommitCase {
  const char* name;
  bool inquiryAnswers;
  std::string revisionAfter;
  bool success;
};

class FamilyACommitFailure : public ::testing::TestWithParam<CommitCase> {};

TEST_P(FamilyACommitFailure, ChecksTheRevisionThreeSecondsLater) {
  const CommitCase& c = GetParam();
  PackageRecipe recipe = FamilyA();
  UpdateRig rig(recipe, PlainImage(recipe));
  // Given no count, the commit fails every time it is sent.
  rig.transport.OnCdb({0xF3, 0x0F, 0x80}, ScriptedAnswer::Fail());
  if (!c.inquiryAnswers) rig.transport.OnCdb({0x12, 0, 0, 0, 96, 0x00}, ScriptedAnswer::Fail(), 1);
  TestDrive drive;
  drive.after = c.revisionAfter;
  rig.AddDrive(drive);
  Session& s = rig.Start();
  rig.Run();

  // A failed commit is followed by one standard Inquiry; only a drive reporting the package
  // version leads on to the usual probe and Inquiry.
  std::vector<Cdb> expected = {InquiryCdb(96, 0xC0)};
  Append(expected, FamilyABlocks(recipe));
  expected.push_back(CommitCdb(0x05));
  expected.push_back(InquiryCdb(96, 0x00));
  if (c.success) {
    expected.push_back(TestUnitReadyCdb());
    expected.push_back(InquiryCdb(96, 0x00));
  }
  ASSERT_EQ(rig.Sent(), expected);
  // The virtual clock must have moved at least 3000 ms, the wait before the revision is checked.
  EXPECT_GE(rig.clock.NowMs(), 3000u);
  if (c.success) {
    EXPECT_EQ(s.exitCode, 0);
    EXPECT_EQ(rig.window.BoxTexts(), std::vector<std::string>{texts::kRestartQuestion});
    EXPECT_FALSE(rig.window.closed);
  } else {
    // Unlike the transfer faults, this ending closes the window and exits with 259.
    EXPECT_EQ(s.exitCode, 259);
    ASSERT_EQ(rig.window.BoxTexts(), std::vector<std::string>{"Error 979!!!\nPlease contact your vendor immediately!"});
    EXPECT_FALSE(rig.window.boxes[0].hasCaption);
    EXPECT_TRUE(rig.window.closed);
    EXPECT_FALSE(rig.window.closeLocked);
    EXPECT_TRUE(rig.window.terminationRequested);
    EXPECT_EQ(rig.transport.releaseCalls, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FamilyACommitFailure,
                         ::testing::Values(CommitCase{"DriveReportsPackageVersion", true, "1.03", true},
                                           CommitCase{"DriveReportsOldVersion", true, "1.02", false},
                                           CommitCase{"InquiryFails", false, "1.03", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A fault at the first, a middle and the last command of each kind ---

struct FaultCase {
  const char* name;
  const char* model;
  std::vector<uint8_t> kind;  // CDB prefix of the failing kind
  int nth;                    // which command of that kind fails (1-based)
  int sentBefore;             // commands sent before the failing one
  const char* message;
  int32_t exitCode;
};

class TransferFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TransferFaults, NothingIsSentAfterTheFailedCommand) {
  const FaultCase& c = GetParam();
  // Family A needs its own recipe with 0x8000 blocks; the other models use the default recipe with
  // only the model changed.
  PackageRecipe recipe = std::string(c.model) == "CYG-903" ? FamilyA() : PackageRecipe{};
  recipe.model = c.model;
  UpdateRig rig(recipe, PlainImage(recipe));
  // Only the nth command starting with kind gets the scripted check condition; every other command
  // is answered normally.
  rig.transport.When(NthOf(CdbStarts(c.kind), c.nth), ScriptedAnswer::Check(3, 0x0C, 0x00));
  Session& s = rig.Start();
  rig.Run();

  const auto sent = rig.Sent();
  // The failed command must be the last one sent; in B_FirstOfMainPass the opening Inquiry and the
  // 32 first-pass blocks make sentBefore 33.
  ASSERT_EQ(sent.size(), static_cast<size_t>(c.sentBefore + 1));
  EXPECT_TRUE(std::equal(c.kind.begin(), c.kind.end(), sent.back().begin()));
  ASSERT_EQ(rig.window.BoxTexts(), std::vector<std::string>{c.message});
  EXPECT_FALSE(rig.window.boxes[0].hasCaption);
  EXPECT_FALSE(rig.window.boxes[0].informationIcon);
  EXPECT_EQ(s.exitCode, c.exitCode);
  EXPECT_FALSE(rig.window.closeLocked);
  EXPECT_TRUE(rig.window.terminationRequested);
  EXPECT_EQ(rig.transport.releaseCalls, 1);
  EXPECT_FALSE(rig.window.closed);
  // The line below the bar keeps the count of the block that failed.
  ASSERT_FALSE(rig.window.transfers.empty());
  // Vendor block writes are counted in blocks, WRITE BUFFER writes in bytes; D_Middle should show
  // 100 * 0x2000 bytes done.
  const bool vendorBlocks = c.kind[0] == 0xF3;
  EXPECT_EQ(rig.window.transfers.back().done, static_cast<uint64_t>(c.nth) * (vendorBlocks ? 1 : kBlock));
  EXPECT_EQ(rig.window.transfers.back().unit, vendorBlocks ? TransferUnit::Blocks : TransferUnit::Bytes);
}

// CDB prefixes that pick the failing kind: the vendor block write used by family A, and WRITE
// BUFFER mode 5 for B, C and D.
const std::vector<uint8_t> kWriteBlock = {0xF3, 0x0F, 0x82};
const std::vector<uint8_t> kModeFive = {0x3B, 0x05};
const char* const k911 = "Error 911!\nPlease contact your vendor!";
const char* const k973 = "Error 973!!!\nPlease contact your vendor immediately!";

// nth and sentBefore are equal because the opening Inquiry is the only command before the blocks;
// the last cases use each family's block count, 62, 240, 128 and 248.
INSTANTIATE_TEST_SUITE_P(
    Table, TransferFaults,
    ::testing::Values(FaultCase{"A_First", "CYG-903", kWriteBlock, 1, 1, k911, 999},
                      FaultCase{"A_Middle", "CYG-903", kWriteBlock, 31, 31, k911, 999},
                      FaultCase{"A_Last", "CYG-903", kWriteBlock, 62, 62, k911, 999},
                      FaultCase{"B_First", "OCH-430", kModeFive, 1, 1, k973, 5},
                      FaultCase{"B_FirstOfMainPass", "OCH-430", kModeFive, 33, 33, k973, 5},
                      FaultCase{"B_Last", "OCH-430", kModeFive, 240, 240, k973, 5},
                      FaultCase{"C_First", "JOR-661", kModeFive, 1, 1, k973, 5},
                      FaultCase{"C_Middle", "JOR-661", kModeFive, 64, 64, k973, 5},
                      FaultCase{"C_Last", "JOR-661", kModeFive, 128, 128, k973, 5},
                      FaultCase{"D_First", "MXA-512", kModeFive, 1, 1, k973, 5},
                      FaultCase{"D_Middle", "MXA-512", kModeFive, 100, 100, k973, 5},
                      FaultCase{"D_Last", "MXA-512", kModeFive, 248, 248, k973, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateFamilyB, RefusedCodeWriteDoesNotStopThePasses) {
  // A refused code write is not reported: the passes follow.
  PackageRecipe recipe;
  recipe.model = "FQE-418";
  UpdateRig rig(recipe, PlainImage(recipe));
  // WRITE BUFFER blocks can match this prefix too, so a count of 1 limits the refusal to the first
  // match, the code write sent before them.
  rig.transport.When(CdbStarts({0x3B, 0x05, 0x00}), ScriptedAnswer::Check(5, 0x24, 0), 1);
  Session& s = rig.Start();
  s.discovery.WriteCompatCode = true;
  rig.Run();
  // Opening Inquiry, the refused code write, 32 + 208 blocks, then probe and Inquiry: 244
  // commands, as if the write had been accepted.
  EXPECT_EQ(rig.Sent().size(), 1u + 1u + 240u + 2u);
  EXPECT_EQ(s.exitCode, 0);
}

}  // namespace
}  // namespace trevlomax::testing

namespace trevlomax::testing {
namespace {

// A damaged record whose blocks would reach outside the 2 MiB image is refused before any write.
TEST(UpdateLayoutGuard, BlocksOutsideTheImageAreNeverSent) {
  struct Row {
    const char* model;
    uint16_t blockSize;
    uint32_t totalLength;
  };
  // Each row has either a zero block size or a length beyond the 2 MiB image (0x210000 and
  // 0x7FFF0000 both exceed 0x200000), for one family A model and one other.
  for (const Row& row : {Row{"CYG-903", 0, 0x1F0000}, Row{"CYG-903", 0x8000, 0x210000}, Row{"TOB-648", 0, 0x8000},
                         Row{"TOB-648", 0x8000, 0x7FFF0000}}) {
    PackageRecipe recipe;
    recipe.model = row.model;
    recipe.blockSize = row.blockSize;
    recipe.totalLength = row.totalLength;
    UpdateRig rig(recipe, PlainImage(recipe));
    Session& s = rig.Start();
    rig.Run();
    // Only the opening Inquiry goes out; the refusal reuses the mismatch text and exit code 1.
    EXPECT_EQ(rig.Sent(), std::vector<Cdb>{InquiryCdb(96, 0xC0)}) << row.model << " " << row.totalLength;
    EXPECT_EQ(rig.window.BoxTexts(), std::vector<std::string>{"The device does not match with this FW !!! "});
    EXPECT_EQ(s.exitCode, 1);
    EXPECT_TRUE(rig.window.terminationRequested);
  }
}

}  // namespace
}  // namespace trevlomax::testing
