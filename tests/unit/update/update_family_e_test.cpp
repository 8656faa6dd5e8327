// Family E: the loader of "PRL-330", the main download with modes 1, 6 and 7, the CONTROL byte by
// FlashOptions, always from the slot, and the three failure messages.
#include <gtest/gtest.h>

#include "run/texts.h"
#include "support/update_rig.h"

namespace trevlomax::testing {
namespace {

// One row of the command table: the package settings fed to the recipe and the outcome expected
// from them. That outcome is whether the loader round goes first, the CONTROL byte of the main
// blocks and how many 0x8000-byte blocks are sent.
struct SequenceCase {
  const char* name;
  const char* model;
  uint8_t flashOptions;
  uint16_t startOffset;
  uint32_t totalLength;
  bool loader;
  uint8_t control;
  uint32_t blocks;
};

class FamilyESequences : public ::testing::TestWithParam<SequenceCase> {};

// Builds the whole expected command list from the row and compares it in one go. It then checks
// each block's payload against the slot, and the progress, sleeps, status and exit code.
TEST_P(FamilyESequences, FollowTheCommandTable) {
  const SequenceCase& c = GetParam();
  PackageRecipe recipe;
  recipe.model = c.model;
  recipe.flashOptions = c.flashOptions;
  recipe.startOffset = c.startOffset;
  recipe.totalLength = c.totalLength;
  recipe.blockSize = 0x8000;
  UpdateRig rig(recipe, PlainImage(recipe));
  Session& s = rig.Start();
  rig.Run();

  // Every run opens with the 96-byte identity read. After the main activation and ready check, it
  // ends with a second 96-byte inquiry whose last argument is 0x00.
  std::vector<Cdb> expected = {InquiryCdb(96, 0xC0)};
  if (c.loader) {
    // The loader round is one open, a single 0x8000 block at offset 0 and an activation, then one
    // ready check. The block and activation carry 0x40 whatever the row's control is.
    Append(expected, {WriteBufferCdb(1, 1, 0, 0, 0x00), WriteBufferCdb(6, 0, 0, 0x8000, 0x40),
                      WriteBufferCdb(7, 0, 0, 0, 0x40), TestUnitReadyCdb()});
  }
  expected.push_back(WriteBufferCdb(1, 1, 0, 0, 0x00));
  // Block i starts at startOffset + i * 0x8000; for Nuj226FewBlocks that is 0x40, 0x8040 and
  // 0x10040.
  for (uint32_t i = 0; i < c.blocks; ++i)
    expected.push_back(WriteBufferCdb(6, 0, c.startOffset + i * 0x8000, 0x8000, c.control));
  expected.push_back(WriteBufferCdb(7, 0, 0, 0, c.control));
  expected.push_back(TestUnitReadyCdb());
  expected.push_back(InquiryCdb(96, 0x00));
  ASSERT_EQ(rig.Sent(), expected);

  // Index into the sent commands: 0 is the identity read, so counting starts at 1. With the
  // loader, index 2 is its block and its four commands are skipped. Without the loader the first
  // main block lands at 2, with it at 6.
  size_t r = 1;
  if (c.loader) {
    EXPECT_TRUE(rig.DataIs(2, rig.Slot(), 0, 0x8000));  // from offset 0, whatever StartOffset says
    r += 4;
  }
  ++r;  // the open command
  for (uint32_t i = 0; i < c.blocks; ++i, ++r)
    ASSERT_TRUE(rig.DataIs(r, rig.Slot(), c.startOffset + i * 0x8000, 0x8000)) << i;

  // The loader round adds an extra 72 position and five one-second sleeps, which the wait test
  // below sees as 5000 ms on the virtual clock.
  EXPECT_EQ(rig.window.progressPositions, (c.loader ? std::vector<int>{72, 72, 90} : std::vector<int>{72, 90}));
  EXPECT_EQ(rig.clock.sleeps, (c.loader ? std::vector<uint32_t>(5, 1000) : std::vector<uint32_t>{}));
  EXPECT_EQ(rig.window.statusTexts, (std::vector<std::string>{"Upload...", "Update Successful"}));
  EXPECT_EQ(s.params.TotalLength, c.totalLength);  // family E changes none of the lengths
  EXPECT_EQ(s.exitCode, 0);
}

// In these rows the loader appears only for PRL-330 with bit 0x02, and bit 0x01 gives control 0x80
// for every model. Blocks are totalLength / 0x8000 rounded down: 0x1F0000 and 0x1F7FFF both give
// 62, so the 0x7FFF remainder is never sent, and 0x18000 gives 3.
INSTANTIATE_TEST_SUITE_P(
    Table, FamilyESequences,
    ::testing::Values(SequenceCase{"Prl330NoOptionBits", "PRL-330", 0x04, 0, 0x1F0000, false, 0x00, 62},
                      SequenceCase{"Prl330LoaderAndControl80", "PRL-330", 0x07, 0, 0x1F0000, true, 0x80, 62},
                      SequenceCase{"Prl330LoaderWithStartOffset", "PRL-330", 0x02, 0x100, 0x1F0000, true, 0x00, 62},
                      SequenceCase{"Tob648NoLoader", "TOB-648", 0x07, 0, 0x1F0000, false, 0x80, 62},
                      SequenceCase{"RemainderNotSent", "LWY-28K", 0x01, 0, 0x1F0000 + 0x7FFF, false, 0x80, 62},
                      SequenceCase{"Nuj226FewBlocks", "NUJ-226", 0x00, 0x40, 0x18000, false, 0x00, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The ready check after the loader is answered once with unit attention, which brings a second
// check, and then with not ready. Not ready ends the wait: the main open follows at once and the
// run still ends with exit code 0.
TEST(FamilyE, UnitAttentionThenNotReadyAfterTheLoader) {
  PackageRecipe recipe;
  recipe.model = "PRL-330";
  recipe.flashOptions = 0x02;
  recipe.totalLength = 0x8000;
  recipe.blockSize = 0x8000;
  UpdateRig rig(recipe, PlainImage(recipe));
  rig.transport.OnCdb({0x00}, UnitAttention(), 1);
  rig.transport.OnCdb({0x00}, NotReady(), 1);
  Session& s = rig.Start();
  rig.Run();
  const std::vector<Cdb> expected = {InquiryCdb(96, 0xC0),
                                     WriteBufferCdb(1, 1, 0, 0, 0x00),
                                     WriteBufferCdb(6, 0, 0, 0x8000, 0x40),
                                     WriteBufferCdb(7, 0, 0, 0, 0x40),
                                     TestUnitReadyCdb(),
                                     TestUnitReadyCdb(),
                                     WriteBufferCdb(1, 1, 0, 0, 0x00),
                                     WriteBufferCdb(6, 0, 0, 0x8000, 0x00),
                                     WriteBufferCdb(7, 0, 0, 0, 0x00),
                                     TestUnitReadyCdb(),
                                     InquiryCdb(96, 0x00)};
  EXPECT_EQ(rig.Sent(), expected);
  EXPECT_EQ(s.exitCode, 0);
}

// Though the recipe's timeout is 20, forty unit-attention answers do not end the wait. Probing
// goes on until the 41st check gets another answer.
TEST(FamilyE, LoaderWaitProbesWithoutPauseUntilTheDriveLeavesUnitAttention) {
  PackageRecipe recipe;
  recipe.model = "PRL-330";
  recipe.flashOptions = 0x02;
  recipe.totalLength = 0x8000;
  recipe.blockSize = 0x8000;
  recipe.timeout = 20;
  UpdateRig rig(recipe, PlainImage(recipe));
  rig.transport.OnCdb({0x00}, UnitAttention(), 40);
  rig.Start();
  rig.Run();
  const auto sent = rig.Sent();
  // Loader (4 with the identity read), 41 probes back to back, then the main sequence.
  ASSERT_EQ(sent.size(), 4u + 41u + 3u + 1u + 1u);
  for (size_t i = 4; i < 4 + 41; ++i) EXPECT_EQ(sent[i], TestUnitReadyCdb()) << i;
  EXPECT_EQ(sent[4 + 41], WriteBufferCdb(1, 1, 0, 0, 0x00));
  EXPECT_EQ(rig.clock.NowMs(), 5000u);  // the loader's own 5 s, no pause in the wait
}

// Flash options 0x03 give both the loader and control 0x80. With WriteCompatCode set, a mode-5
// command carrying six code bytes from the slot goes between the loader's ready check and the main
// open. The compressed package's blocks go out byte for byte as stored, not decoded.
TEST(FamilyE, CompatCodeStepAndACompressedPackageSentAsStored) {
  PackageRecipe recipe;
  recipe.model = "PRL-330";
  recipe.flashOptions = 0x03;
  recipe.totalLength = 0x10000;
  recipe.blockSize = 0x8000;
  std::vector<uint8_t> image = PlainImage(recipe);
  std::copy(std::begin(CompressedSignature), std::end(CompressedSignature), image.begin());
  UpdateRig rig(recipe, image);
  Session& s = rig.Start();
  ASSERT_EQ(s.packageMode, PackageMode::Compressed);
  s.discovery.WriteCompatCode = true;
  rig.Run();

  // The six code bytes sit at identityOffset + 1018; the CDB carries bytes 0, 2 and 4, and the
  // data phase all six.
  const uint8_t* code = rig.Slot() + recipe.identityOffset + 1018;
  const std::vector<Cdb> expected = {InquiryCdb(96, 0xC0),
                                     WriteBufferCdb(1, 1, 0, 0, 0x00),
                                     WriteBufferCdb(6, 0, 0, 0x8000, 0x40),
                                     WriteBufferCdb(7, 0, 0, 0, 0x40),
                                     TestUnitReadyCdb(),
                                     WriteBufferRawCdb(5, 0, code[0], code[2], code[4], 6, 0xC0),
                                     WriteBufferCdb(1, 1, 0, 0, 0x00),
                                     WriteBufferCdb(6, 0, 0, 0x8000, 0x80),
                                     WriteBufferCdb(6, 0, 0x8000, 0x8000, 0x80),
                                     WriteBufferCdb(7, 0, 0, 0, 0x80),
                                     TestUnitReadyCdb(),
                                     InquiryCdb(96, 0x00)};
  ASSERT_EQ(rig.Sent(), expected);
  EXPECT_TRUE(rig.DataIs(2, rig.Slot(), 0, 0x8000));  // the stored bytes, signature first
  EXPECT_TRUE(rig.DataIs(5, rig.Slot(), recipe.identityOffset + 1018, 6));
  EXPECT_TRUE(rig.DataIs(7, rig.Slot(), 0, 0x8000));
  EXPECT_TRUE(rig.DataIs(8, rig.Slot(), 0x8000, 0x8000));
}

// kind is the CDB prefix to fail, nth the occurrence of it that gets the check condition, and
// sentBefore how many commands precede that one.
struct EFaultCase {
  const char* name;
  uint8_t flashOptions;
  std::vector<uint8_t> kind;
  int nth;
  int sentBefore;
  const char* message;
  int32_t exitCode;
};

class FamilyEFaults : public ::testing::TestWithParam<EFaultCase> {};

TEST_P(FamilyEFaults, EndTheRunWithTheirMessage) {
  const EFaultCase& c = GetParam();
  PackageRecipe recipe;
  recipe.model = "PRL-330";
  recipe.flashOptions = c.flashOptions;
  recipe.totalLength = 0x1F0000;
  recipe.blockSize = 0x8000;
  UpdateRig rig(recipe, PlainImage(recipe));
  // Only the nth command starting with kind fails, with a check condition of sense key 4, ASC 0x44
  // and ASCQ 0x00.
  rig.transport.When(NthOf(CdbStarts(c.kind), c.nth), ScriptedAnswer::Check(4, 0x44, 0x00));
  Session& s = rig.Start();
  rig.Run();
  const auto sent = rig.Sent();
  // The failing command is the last one sent: nothing follows it, not even the closing inquiry.
  ASSERT_EQ(sent.size(), static_cast<size_t>(c.sentBefore + 1));
  EXPECT_TRUE(std::equal(c.kind.begin(), c.kind.end(), sent.back().begin()));
  ASSERT_EQ(rig.window.BoxTexts(), std::vector<std::string>{c.message});
  // The message box has no caption and only an OK button. Afterwards the close lock is off,
  // termination is requested and the drive is released exactly once.
  EXPECT_FALSE(rig.window.boxes[0].hasCaption);
  EXPECT_EQ(rig.window.boxes[0].buttons, Buttons::Ok);
  EXPECT_EQ(s.exitCode, c.exitCode);
  EXPECT_FALSE(rig.window.closeLocked);
  EXPECT_TRUE(rig.window.terminationRequested);
  EXPECT_EQ(rig.transport.releaseCalls, 1);
}

// The number names the stage that failed: 911 the open, 912 any block, 913 the activation, in the
// loader round as in the main one.
const char* const k911 = "Write buffer command error Error 911!\nPlease contact your vendor!";
const char* const k912 = "Write buffer command error Error 912!\nPlease contact your vendor!";
const char* const k913 = "Write buffer command error Error 913!\nPlease contact your vendor!";
// Byte 0 is the WRITE BUFFER opcode and byte 1 the mode: 1 open, 6 block, 7 activate.
const std::vector<uint8_t> kOpen = {0x3B, 0x01}, kBlock = {0x3B, 0x06}, kActivate = {0x3B, 0x07};

// sentBefore counts from the identity read. MiddleBlock's 31st block follows the read, the open
// and 30 blocks, so 32. Activate follows 1 + 1 + 62 = 64. OpenAfterLoader's second open follows
// the five loader-round commands. The exit code is 1 when an open fails and 5 for a block or an
// activation.
INSTANTIATE_TEST_SUITE_P(
    Table, FamilyEFaults,
    ::testing::Values(EFaultCase{"Open", 0x04, kOpen, 1, 1, k911, 1},
                      EFaultCase{"FirstBlock", 0x04, kBlock, 1, 2, k912, 5},
                      EFaultCase{"MiddleBlock", 0x04, kBlock, 31, 32, k912, 5},
                      EFaultCase{"LastBlock", 0x04, kBlock, 62, 63, k912, 5},
                      EFaultCase{"Activate", 0x04, kActivate, 1, 64, k913, 5},
                      EFaultCase{"LoaderOpen", 0x02, kOpen, 1, 1, k911, 1},
                      EFaultCase{"LoaderBlock", 0x02, kBlock, 1, 2, k912, 5},
                      EFaultCase{"LoaderActivate", 0x02, kActivate, 1, 3, k913, 5},
                      EFaultCase{"OpenAfterLoader", 0x02, kOpen, 2, 5, k911, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevlomax::testing
