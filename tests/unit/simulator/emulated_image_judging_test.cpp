// Emulated drives taking an update: what they keep, and how they come back after activation.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bytes.h"
#include "simulator/default_drive.h"
#include "support/emulated_host.h"
#include "support/test_package.h"

namespace trevlomax {
namespace {

using emulated::DefaultDrive;
using emulated::DriveDescription;
using testing::EmulatedHost;
using testing::MakePlainImage;
using testing::MakeRecord;
using testing::PackageRecipe;

// The three identity bytes planted into each test image. The drive later reports them in the
// six-byte form checked at page 7, offset 122.
constexpr uint8_t kImageCode[3] = {0x4D, 0x58, 0x12};
// The sense triple that each post-activation TEST UNIT READY is expected to return before the
// drive becomes ready.
const std::array<uint8_t, 3> kUnitAttention{0x06, 0x29, 0x00};

// One package record and the default drive made for it.
struct Fixture {
  // The record is built from the 0x1F0000-byte image first. Only afterwards is the image padded
  // with zeros to kSlotSize, so the padding never becomes part of the package, while Mode5Pass can
  // still read any slot offset.
  explicit Fixture(PackageRecipe recipe) : recipe(recipe) {
    image = MakePlainImage(0x1F0000, recipe.identityOffset, kImageCode);
    record = MakeRecord(recipe, image);
    image.resize(kSlotSize, 0);
  }
  PackageView View() const { return PackageView{record.data()}; }
  // DefaultDrive derives the whole drive description, expectation included, from the package
  // record's view.
  DriveDescription Drive() const { return DefaultDrive(View()); }

  PackageRecipe recipe;
  std::vector<uint8_t> image;
  std::vector<uint8_t> record;
};

// Sends `count` WRITE BUFFER mode 5 blocks of 0x2000 bytes: image at source + i * 0x2000 to
// device offset start + i * 0x2000.
bool Mode5Pass(EmulatedHost& host, const std::vector<uint8_t>& image, uint32_t source, uint32_t start,
               uint32_t count, uint8_t control) {
  // Each block is copied into the host buffer just before it is sent, and the first failed send
  // ends the pass. Example: source 0x170000, start 0, count 64 sends image bytes
  // 0x170000..0x1EFFFF to device offsets 0..0x7FFFF.
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(host.buffer.data(), image.data() + source + i * 0x2000, 0x2000);
    if (!host.WriteBuffer(5, 0, start + i * 0x2000, 0x2000, control).ok) return false;
  }
  return true;
}

void ExpectRevision(EmulatedHost& host, const char* revision) {
  // Asks for 96 bytes so the reply covers the revision at bytes 32 to 35. The ASSERT stops
  // ExpectRevision, but not the calling test, on failure.
  ASSERT_TRUE(host.Inquiry(96, 0x00).ok);
  EXPECT_EQ(host.Text(32, 4), revision);
}

// Expects exactly `count` unit-attention replies, each with sense delivered, and then a ready one.
// A different number of unit attentions fails the check.
void ExpectUnitAttentionsThenReady(EmulatedHost& host, int count) {
  for (int i = 0; i < count; ++i) {
    const auto r = host.TestUnitReady();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.senseDelivered);
    EXPECT_EQ(host.SenseTriple(), kUnitAttention);
  }
  EXPECT_TRUE(host.TestUnitReady().ok);
}

// The default drive reports 1.02, one step below the package's 1.03, so an update is visible as a
// revision change. It answers vendor sub-command 0x0F and enumerates as a single device of
// peripheral type 5.
TEST(EmulatedUpdate, DefaultDriveMatchesCarriedPackageAtOlderRevision) {
  Fixture f{PackageRecipe{}};
  EmulatedHost host({f.Drive()});
  ASSERT_TRUE(host.Inquiry(36, 0x00).ok);
  // Vendor (8), product (16) and revision (4) make up 28 characters from byte 8. The shorter names
  // are padded with spaces.
  EXPECT_EQ(host.Text(8, 28), "TREVLO  DVD-RW MXA-512  1.02");
  ASSERT_TRUE(host.ReadPage(7).ok);
  const uint8_t code[6] = {0x4D, 0xB2, 0x58, 0xA7, 0x12, 0xED};
  EXPECT_EQ(0, std::memcmp(host.buffer.data() + 122, code, 6));
  EXPECT_TRUE(host.Send({0xF3, 0x0F, 0x00}, Direction::In, 0).ok);
  const auto ids = host.transport->Enumerate();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0].type, 5);
}

// The second argument decides whether the step down may change the character before the dot.
// "2.00" becomes "1.99" with true but stays "2.00" with false. "1.10" drops to "1.09" either way,
// because only the digits after the dot change.
TEST(EmulatedUpdate, OlderRevisionRule) {
  EXPECT_EQ(emulated::OlderRevision("1.03", true), "1.02");
  EXPECT_EQ(emulated::OlderRevision("1.10", false), "1.09");
  EXPECT_EQ(emulated::OlderRevision("2.00", true), "1.99");
  EXPECT_EQ(emulated::OlderRevision("2.00", false), "2.00");  // the major character must still match
  EXPECT_EQ(emulated::OlderRevision("B.03", false), "B.02");
}

// Family D (the default package's): upper region from 0x170000 first with CONTROL 0x00, then
// the main region with CONTROL 0x40; the drive activates on the last block.
TEST(EmulatedUpdate, FamilyDCompleteImageComesBackAsPackageVersion) {
  // 64 blocks × 0x2000 = 0x80000 bytes cover image 0x170000..0x1F0000. 184 × 0x2000 = 0x170000
  // cover the main region. Both passes start at device offset 0.
  Fixture f{PackageRecipe{}};
  EmulatedHost host({f.Drive()});
  ASSERT_TRUE(Mode5Pass(host, f.image, 0x170000, 0, 64, 0x00));
  ASSERT_TRUE(Mode5Pass(host, f.image, 0, 0, 184, 0x40));
  auto& drive = host.Drive();
  EXPECT_EQ(drive.Activations(), 1u);
  // Activation already happened on the last block, so the first TEST UNIT READY reports the unit
  // attention.
  ExpectUnitAttentionsThenReady(host, 1);
  ExpectRevision(host, "1.03");
  EXPECT_FALSE(drive.InBootState());

  // What it received, by mode and CONTROL byte, in order.
  EXPECT_EQ(drive.ReceivedBytes(0x3B, 5, 0x00),
            std::vector<uint8_t>(f.image.begin() + 0x170000, f.image.begin() + 0x1F0000));
  EXPECT_EQ(drive.ReceivedBytes(0x3B, 5, 0x40), std::vector<uint8_t>(f.image.begin(), f.image.begin() + 0x170000));
  // 64 + 184 = 248 blocks. Index 64 is the first block of the second pass, which restarts at
  // offset 0, so offsets are kept per block rather than as a running total.
  ASSERT_EQ(drive.Received().size(), 248u);
  EXPECT_EQ(drive.Received()[64].offset, 0u);
  EXPECT_EQ(drive.Received()[65].offset, 0x2000u);
  EXPECT_EQ(drive.Received()[65].bufferId, 0);
}

// 100 of the 184 main blocks arrive, so the writes alone never activate. The drive comes up in
// boot state and reports "BOOT" instead of either revision.
TEST(EmulatedUpdate, FamilyDPartialImageLeavesBootState) {
  Fixture f{PackageRecipe{}};
  EmulatedHost host({f.Drive()});
  ASSERT_TRUE(Mode5Pass(host, f.image, 0x170000, 0, 64, 0x00));
  ASSERT_TRUE(Mode5Pass(host, f.image, 0, 0, 100, 0x40));  // the transfer broke off
  EXPECT_EQ(host.Drive().Activations(), 0u);
  ExpectUnitAttentionsThenReady(host, 1);  // activated by the readiness probe
  ExpectRevision(host, "BOOT");
  EXPECT_TRUE(host.Drive().InBootState());
}

// Each case uses a fresh host. The first flips one bit at 0x1000 inside the main region; the
// second has the right bytes at the wrong device offsets. Both end in boot state, so the drive
// checks bytes and placement alike.
TEST(EmulatedUpdate, WrongBytesOrPlacesLeaveBootState) {
  Fixture f{PackageRecipe{}};
  {
    EmulatedHost host({f.Drive()});
    std::vector<uint8_t> bad = f.image;
    bad[0x1000] ^= 0x01;
    ASSERT_TRUE(Mode5Pass(host, f.image, 0x170000, 0, 64, 0x00));
    ASSERT_TRUE(Mode5Pass(host, bad, 0, 0, 184, 0x40));
    ExpectUnitAttentionsThenReady(host, 1);
    ExpectRevision(host, "BOOT");
  }
  {
    EmulatedHost host({f.Drive()});
    // The upper region written at its image offsets instead of from the start offset.
    ASSERT_TRUE(Mode5Pass(host, f.image, 0x170000, 0x170000, 64, 0x00));
    ASSERT_TRUE(Mode5Pass(host, f.image, 0, 0, 184, 0x40));
    ExpectUnitAttentionsThenReady(host, 1);
    ExpectRevision(host, "BOOT");
  }
}

// Family B with a start offset of 0x100. The upper pass is 32 × 0x2000 = 0x40000 bytes from image
// 0x1A0000. The main pass is 208 × 0x2000 = 0x1A0000 bytes from image 0x100. Both passes begin at
// device offset 0x100.
TEST(EmulatedUpdate, FamilyBWithStartOffset) {
  PackageRecipe recipe;
  recipe.model = "FQE-418";
  recipe.version = "1.03";
  recipe.startOffset = 0x100;
  Fixture f{recipe};
  DriveDescription d = f.Drive();
  // Three unit attentions are configured, so three must precede the ready reply.
  d.update.unitAttentions = 3;
  EmulatedHost host({d});
  ExpectRevision(host, "1.02");
  ASSERT_TRUE(Mode5Pass(host, f.image, 0x1A0000, 0x100, 32, 0x00));
  ASSERT_TRUE(Mode5Pass(host, f.image, 0x100, 0x100, 208, 0x40));
  ExpectUnitAttentionsThenReady(host, 3);
  ExpectRevision(host, "1.03");
}

// Family C takes one region: 128 × 0x2000 = 0x100000 bytes from offset 0.
TEST(EmulatedUpdate, FamilyCOneRegion) {
  PackageRecipe recipe;
  recipe.model = "GNO-65C";
  Fixture f{recipe};
  EmulatedHost host({f.Drive()});
  ASSERT_TRUE(Mode5Pass(host, f.image, 0, 0, 128, 0x40));
  ExpectUnitAttentionsThenReady(host, 1);
  ExpectRevision(host, "1.03");
}

// Family A uses vendor blocks of 0x8000 bytes and activates only on a commit. The commit argument
// here equals the recipe's flash options.
TEST(EmulatedUpdate, FamilyAVendorBlocksAndCommit) {
  PackageRecipe recipe;
  recipe.model = "CYG-903";
  recipe.version = "2.05";
  recipe.flashOptions = 0x5A;
  Fixture f{recipe};
  DriveDescription d = f.Drive();
  d.update.unitAttentions = 2;
  d.update.activationSeconds = 40;
  EmulatedHost host({d});
  ExpectRevision(host, "2.04");
  // 0x1F0000 / 0x8000 = 62 blocks.
  for (uint32_t i = 0; i < 0x1F0000 / 0x8000; ++i) {
    std::memcpy(host.buffer.data(), f.image.data() + i * 0x8000, 0x8000);
    ASSERT_TRUE(host.WriteBlock(i * 0x8000, 0x8000).ok);
  }
  EXPECT_EQ(host.Drive().Activations(), 0u) << "vendor blocks wait for the commit";
  const uint64_t before = host.clock.NowMs();
  ASSERT_TRUE(host.Commit(0x5A).ok);
  // Only the commit advances the clock, by the configured 40 s, so the difference from `before` is
  // exactly 40000 ms.
  EXPECT_EQ(host.clock.NowMs() - before, 40000u) << "the commit takes its configured time";
  ExpectUnitAttentionsThenReady(host, 2);
  ExpectRevision(host, "2.05");
  // The vendor blocks are recorded under opcode 0xF3, sub 0x82. Reassembled, they equal the whole
  // 0x1F0000-byte image.
  EXPECT_EQ(host.Drive().ReceivedBytes(0xF3, 0x82, 0x00),
            std::vector<uint8_t>(f.image.begin(), f.image.begin() + 0x1F0000));
  EXPECT_EQ(host.Drive().Received()[1].offset, 0x8000u);
}

// 61 of the 62 blocks, then a commit: the commit itself succeeds, but the incomplete image leaves
// the drive in boot state.
TEST(EmulatedUpdate, FamilyACommitWithoutAllBlocksLeavesBootState) {
  PackageRecipe recipe;
  recipe.model = "CYG-903";
  Fixture f{recipe};
  EmulatedHost host({f.Drive()});
  for (uint32_t i = 0; i < 61; ++i) {
    std::memcpy(host.buffer.data(), f.image.data() + i * 0x8000, 0x8000);
    ASSERT_TRUE(host.WriteBlock(i * 0x8000, 0x8000).ok);
  }
  ASSERT_TRUE(host.Commit(0x04).ok);
  ExpectUnitAttentionsThenReady(host, 1);
  ExpectRevision(host, "BOOT");
}

// Family E: open (mode 1, buffer 1), data with offsets (mode 6), save and activate (mode 7);
// "PRL-330" with bit 1 first takes a loader with CONTROL 0x40.
TEST(EmulatedUpdate, FamilyELoaderThenMainSequence) {
  // With bit 1 of flash options set, the loader goes first: open, one 0x8000 block with CONTROL
  // 0x40, then save/activate with CONTROL 0x40. Only after that comes the main sequence with
  // CONTROL 0x80.
  PackageRecipe recipe;
  recipe.model = "PRL-330";
  recipe.flashOptions = 0x03;
  Fixture f{recipe};
  DriveDescription d = f.Drive();
  d.update.unitAttentions = 1;
  // With one unit attention and one not-ready configured, each activation is followed by three
  // TEST UNIT READY replies.
  d.update.notReady = 1;
  EmulatedHost host({d});
  ASSERT_TRUE(host.WriteBuffer(1, 1, 0, 0, 0x00).ok);
  std::memcpy(host.buffer.data(), f.image.data(), 0x8000);
  ASSERT_TRUE(host.WriteBuffer(6, 0, 0, 0x8000, 0x40).ok);
  ASSERT_TRUE(host.WriteBuffer(7, 0, 0, 0, 0x40).ok);
  // The loader runs: unit attention, then not ready, then ready; still the old firmware.
  EXPECT_FALSE(host.TestUnitReady().ok);
  EXPECT_EQ(host.SenseTriple(), kUnitAttention);
  EXPECT_FALSE(host.TestUnitReady().ok);
  // Sense byte 2 carries the not-ready key and byte 12 its additional code. This reply is checked
  // byte by byte rather than through SenseTriple.
  EXPECT_EQ(host.sense[2], 0x02);
  EXPECT_EQ(host.sense[12], 0x04);
  EXPECT_TRUE(host.TestUnitReady().ok);
  // The loader activation alone leaves the revision at 1.02.
  ExpectRevision(host, "1.02");

  ASSERT_TRUE(host.WriteBuffer(1, 1, 0, 0, 0x00).ok);
  // 62 × 0x8000 = 0x1F0000 bytes with explicit offsets. None of them activates; the mode 7 command
  // does.
  for (uint32_t i = 0; i < 62; ++i) {
    std::memcpy(host.buffer.data(), f.image.data() + i * 0x8000, 0x8000);
    ASSERT_TRUE(host.WriteBuffer(6, 0, i * 0x8000, 0x8000, 0x80).ok);
  }
  EXPECT_EQ(host.Drive().Activations(), 0u);
  ASSERT_TRUE(host.WriteBuffer(7, 0, 0, 0, 0x80).ok);
  EXPECT_FALSE(host.TestUnitReady().ok);
  EXPECT_FALSE(host.TestUnitReady().ok);
  EXPECT_TRUE(host.TestUnitReady().ok);
  ExpectRevision(host, "1.03");
  // Bytes are kept apart by CONTROL value, so the loader copy (0x40) and the main copy (0x80) are
  // checked separately.
  EXPECT_EQ(host.Drive().ReceivedBytes(0x3B, 6, 0x40), std::vector<uint8_t>(f.image.begin(), f.image.begin() + 0x8000));
  EXPECT_EQ(host.Drive().ReceivedBytes(0x3B, 6, 0x80),
            std::vector<uint8_t>(f.image.begin(), f.image.begin() + 0x1F0000));
}

TEST(EmulatedUpdate, FamilyEWrongControlLeavesBootState) {
  // Every command is accepted; the wrong CONTROL value is judged only at activation, and the drive
  // comes up in boot state.
  PackageRecipe recipe;
  recipe.model = "TOB-648";
  recipe.flashOptions = 0x00;  // blocks must carry CONTROL 0x00
  Fixture f{recipe};
  EmulatedHost host({f.Drive()});
  ASSERT_TRUE(host.WriteBuffer(1, 1, 0, 0, 0x00).ok);
  for (uint32_t i = 0; i < 62; ++i) {
    std::memcpy(host.buffer.data(), f.image.data() + i * 0x8000, 0x8000);
    ASSERT_TRUE(host.WriteBuffer(6, 0, i * 0x8000, 0x8000, 0x80).ok);
  }
  ASSERT_TRUE(host.WriteBuffer(7, 0, 0, 0, 0x80).ok);
  ExpectUnitAttentionsThenReady(host, 1);
  ExpectRevision(host, "BOOT");
}

// With the Product boot marker, a failed update shows "SAFE" at product bytes 20 to 23. The
// revision field keeps 1.02.
TEST(EmulatedUpdate, SafeStateModelShowsSafe) {
  PackageRecipe recipe;
  recipe.model = "CYG-903";
  Fixture f{recipe};
  DriveDescription d = f.Drive();
  d.bootMarker = emulated::BootMarker::Product;
  EmulatedHost host({d});
  ASSERT_TRUE(host.Commit(0x04).ok);  // nothing written
  ExpectUnitAttentionsThenReady(host, 1);
  ASSERT_TRUE(host.Inquiry(36, 0).ok);
  EXPECT_EQ(host.Text(20, 4), "SAFE");
  EXPECT_EQ(host.Text(32, 4), "1.02");
}

TEST(EmulatedUpdate, DigestExpectation) {
  const char* check = "123456789";
  // The standard CRC-32 check value for "123456789", confirming that Crc32 is the usual reflected
  // CRC-32 before it judges an image.
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);

  PackageRecipe recipe;
  recipe.model = "GNO-65C";
  Fixture f{recipe};
  DriveDescription d = f.Drive();
  // With no image to compare, the drive can judge the transfer only by the CRC of the 1 MiB it
  // receives.
  d.update.expect->image.clear();
  d.update.expect->crc32 = Crc32(f.image.data(), 0x100000);  // family C sends 1 MiB in order
  EmulatedHost host({d});
  ASSERT_TRUE(Mode5Pass(host, f.image, 0, 0, 128, 0x40));
  ExpectUnitAttentionsThenReady(host, 1);
  ExpectRevision(host, "1.03");

  // Flipping the lowest bit of the expected CRC makes the same transfer a mismatch. Only the
  // second host, built from the changed description, sees it.
  d.update.expect->crc32 = *d.update.expect->crc32 ^ 1;
  EmulatedHost other({d});
  ASSERT_TRUE(Mode5Pass(other, f.image, 0, 0, 128, 0x40));
  ExpectUnitAttentionsThenReady(other, 1);
  ExpectRevision(other, "BOOT");
}

// Without an expectation the drive still activates on the block, but it keeps its revision: there
// is nothing to accept new firmware against.
TEST(EmulatedUpdate, WithoutExpectationTheDriveKeepsItsFirmware) {
  DriveDescription d;
  d.revision = "1.02";
  EmulatedHost host({d});
  ASSERT_TRUE(host.WriteBuffer(5, 0, 0, 0x2000, 0x40).ok);
  ExpectUnitAttentionsThenReady(host, 1);
  ExpectRevision(host, "1.02");
  EXPECT_EQ(host.Drive().Activations(), 1u);
}

}  // namespace
}  // namespace trevlomax

namespace trevlomax {
namespace {

// A compressed image of family D sends a decoded member: without a member for the drive's
// code the drive can judge only where the blocks arrive, not their bytes.
TEST(EmulatedUpdate, CompressedPackageWithoutMatchingMemberJudgesLayoutOnly) {
  // The image is 0x5A filler behind the compressed signature. For a code with no matching member,
  // the expectation keeps family D geometry but carries neither image bytes nor a CRC.
  PackageRecipe recipe;
  std::vector<uint8_t> image(0x1F0000, 0x5A);
  std::memcpy(image.data(), CompressedSignature, sizeof CompressedSignature);
  const auto record = MakeRecord(recipe, image);
  const uint8_t code[6] = {0x01, 0xFE, 0x02, 0xFD, 0x03, 0xFC};
  const auto e = emulated::ExpectationFromPackage(PackageView{record.data()}, code);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->geometry.family, emulated::DriveFamily::D);
  EXPECT_TRUE(e->image.empty());
  EXPECT_FALSE(e->crc32);

  DriveDescription d = DefaultDrive(PackageView{record.data()});
  EmulatedHost host({d});
  // kSlotSize bytes of 0x33 let both passes read up to image offset 0x1F0000. Any bytes at the
  // right places bring the drive up at 1.03.
  std::vector<uint8_t> other(kSlotSize, 0x33);
  ASSERT_TRUE(Mode5Pass(host, other, 0x170000, 0, 64, 0x00));
  ASSERT_TRUE(Mode5Pass(host, other, 0, 0, 184, 0x40));
  ExpectUnitAttentionsThenReady(host, 1);
  ExpectRevision(host, "1.03");
}

}  // namespace
}  // namespace trevlomax
