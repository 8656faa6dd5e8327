// Compressed packages: the member is chosen by the drive's code (page 7 or the vendor Inquiry),
// decoded and checked before anything is written; families A, B and D send the decoded image,
// family C the stored bytes.
#include <gtest/gtest.h>

#include "member_image.h"
#include "models/model_table.h"
#include "run/texts.h"
#include "support/decoder_support.h"
#include "support/update_rig.h"

namespace trevlomax::testing {
namespace {

// Each member decodes to 0x8000 copies of one byte. With 0x80 and 0x40 the big-endian words add
// up to 0 modulo 65536 (16384 words of 0x8080 or 0x4040); with 0x01 they do not.
constexpr uint32_t kMemberBytes = 0x8000;

// Builds a member recipe whose three code bytes select it and whose coded stream decodes to
// kMemberBytes copies of one literal byte, so the literal alone decides whether the decoded image
// passes the checksum.
MemberRecipe Member(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t literal) {
  MemberRecipe m;
  m.code[0] = c0;
  m.code[1] = c1;
  m.code[2] = c2;
  m.decodedSize = kMemberBytes;
  m.coded = SingleLiteralStream(kMemberBytes, literal);
  return m;
}

// The drive's code bytes are 0x21, 0x43, 0x65 (TestDrive's default): the second member.
std::vector<uint8_t> TwoMemberSlot(uint8_t secondLiteral = 0x40) {
  // The first member's code 0x11 0x22 0x33 never matches the default drive, so a run that sends
  // the second member's data proves the member was chosen by code and not by position; passing
  // 0x01 makes the chosen member fail its checksum.
  return MakeSlot({Member(0x11, 0x22, 0x33, 0x80), Member(0x21, 0x43, 0x65, secondLiteral)});
}
// Slot position of the second member's code bytes: the encoded size of the first member plus 14
// bytes into the second; the code write below reads bytes pos, pos + 2 and pos + 4 from here.
uint32_t SecondMemberCodePos() { return static_cast<uint32_t>(MakeMember(Member(0x11, 0x22, 0x33, 0x80)).size()) + 14; }

// What the drive should receive after decoding the second member: its 0x8000 bytes of 0x40, then
// zeros up to kDecodedImageSize.
std::vector<uint8_t> DecodedSecondMember() {
  std::vector<uint8_t> image(kDecodedImageSize, 0);
  std::fill(image.begin(), image.begin() + kMemberBytes, 0x40);
  return image;
}

// model selects the family through FamilyOf; codeInInquiry and writeCompatCode are copied into the
// session's discovery settings between Start and Run.
struct CompressedCase {
  const char* name;
  const char* model;
  bool codeInInquiry;
  bool writeCompatCode;
};

class CompressedPackages : public ::testing::TestWithParam<CompressedCase> {};

TEST_P(CompressedPackages, SendTheMemberOfTheDrivesCode) {
  const CompressedCase& c = GetParam();
  PackageRecipe recipe;
  recipe.model = c.model;
  // Family A's commit carries these flash options back, hence CommitCdb(0x04) at the end of its
  // expected sequence.
  recipe.flashOptions = 0x04;
  UpdateRig rig(recipe, TwoMemberSlot());
  Session& s = rig.Start();
  ASSERT_EQ(s.packageMode, PackageMode::Compressed);
  // The flags are set after Start and before Run, so they take effect for the run.
  s.discovery.CompatCodeInInquiry = c.codeInInquiry;
  s.discovery.WriteCompatCode = c.writeCompatCode;
  rig.Run();

  const ModelFamily family = FamilyOf(c.model);
  const std::vector<uint8_t> decoded = DecodedSecondMember();
  const uint8_t* slot = rig.Slot();
  // The vendor Inquiry (page 0xC0) always opens the run; family C reads no code, so it gets no
  // second command, while A always reads page 7 and B and D use the Inquiry only when
  // codeInInquiry is set.
  std::vector<Cdb> expected = {InquiryCdb(96, 0xC0)};
  if (family != ModelFamily::C)  // family A always reads page 7
    expected.push_back(c.codeInInquiry && family != ModelFamily::A ? InquiryCdb(96, 0xC0) : ReadPageCdb(7));
  // Family C has no chosen member, so its code bytes come from the start of the slot; the other
  // families take them from the second member.
  const uint32_t pos = family == ModelFamily::C ? 0 : SecondMemberCodePos();
  if (c.writeCompatCode) expected.push_back(WriteBufferRawCdb(5, 0, slot[pos], slot[pos + 2], slot[pos + 4], 6, 0xC0));

  // (source, source base, count, block size, CONTROL) per pass, from the family tables.
  struct Pass {
    const uint8_t* source;
    uint32_t base, count, block;
    uint8_t control;
  };
  std::vector<Pass> passes;
  // Block tables per family; for example B sends 32 blocks of 0x2000 from 0x1A0000 with CONTROL
  // 0x00, then 208 from 0 with 0x40, 240 in all, and C sends 128 blocks of the stored slot bytes
  // instead of the decoded image.
  switch (family) {
    case ModelFamily::A: passes = {{decoded.data(), 0, 62, 0x8000, 0}}; break;
    case ModelFamily::B: passes = {{decoded.data(), 0x1A0000, 32, 0x2000, 0x00}, {decoded.data(), 0, 208, 0x2000, 0x40}}; break;
    case ModelFamily::C: passes = {{slot, 0, 128, 0x2000, 0x40}}; break;
    default: passes = {{decoded.data(), 0x170000, 64, 0x2000, 0x00}, {decoded.data(), 0, 184, 0x2000, 0x40}}; break;
  }
  for (const Pass& p : passes) {
    for (uint32_t i = 0; i < p.count; ++i)
      expected.push_back(family == ModelFamily::A ? WriteBlockCdb(i * p.block, p.block)
                                                  : WriteBufferCdb(5, 0, i * p.block, p.block, p.control));
  }
  // Only family A closes its blocks with a commit; every family then gets one TEST UNIT READY and
  // one standard Inquiry.
  if (family == ModelFamily::A) expected.push_back(CommitCdb(0x04));
  expected.push_back(TestUnitReadyCdb());
  expected.push_back(InquiryCdb(96, 0x00));
  ASSERT_EQ(rig.Sent(), expected);

  // Index of the first block command: after the opening Inquiry, the code read (not for C) and the
  // code write when enabled; B_InquiryWithCode gives 1 + 1 + 1 = 3.
  size_t r = 1 + (family != ModelFamily::C ? 1 : 0) + (c.writeCompatCode ? 1 : 0);
  if (c.writeCompatCode) {
    // The code write carries the six slot bytes at identityOffset + 1018.
    EXPECT_TRUE(rig.DataIs(r - 1, slot, recipe.identityOffset + 1018, 6));
  }
  for (const Pass& p : passes) {
    // Block i of a pass must carry its source bytes from base + i * block; r moves on with i, so
    // the passes are checked in the order they were sent.
    for (uint32_t i = 0; i < p.count; ++i, ++r)
      ASSERT_TRUE(rig.DataIs(r, p.source, p.base + i * p.block, p.block)) << "block " << i << " from " << p.base;
  }
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(rig.window.BoxTexts(), std::vector<std::string>{texts::kRestartQuestion});
}

// Family A is given codeInInquiry true to show it still reads page 7; B with both flags covers the
// Inquiry read followed by the code write.
INSTANTIATE_TEST_SUITE_P(Table, CompressedPackages,
                         ::testing::Values(CompressedCase{"A", "ZEM-910", true, false},
                                           CompressedCase{"B_Page", "FQE-418", false, false},
                                           CompressedCase{"B_InquiryWithCode", "QIS-421", true, true},
                                           CompressedCase{"C_AsStored", "DUX-670", false, false},
                                           CompressedCase{"D_Page", "MXA-512", false, false},
                                           CompressedCase{"D_Inquiry", "KEV-377", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A code that matches neither member stops the run after the code read, so only the opening
// Inquiry and the page 7 read are sent.
TEST(CompressedPackages, NoMemberForTheDriveEndsBeforeAnyWrite) {
  PackageRecipe recipe;  // MXA-512, family D
  UpdateRig rig(recipe, TwoMemberSlot());
  TestDrive drive;
  // This code matches neither member of the slot.
  drive.code = {0x99, 0x66, 0x43, 0xBC, 0x65, 0x9A};
  rig.AddDrive(drive);
  Session& s = rig.Start();
  rig.Run();
  EXPECT_EQ(rig.Sent(), (std::vector<Cdb>{InquiryCdb(96, 0xC0), ReadPageCdb(7)}));
  ASSERT_EQ(rig.window.BoxTexts(), std::vector<std::string>{"The device does not match with this FW !!! "});
  EXPECT_FALSE(rig.window.boxes[0].hasCaption);
  EXPECT_EQ(s.exitCode, 1);
  EXPECT_TRUE(rig.window.terminationRequested);
  EXPECT_EQ(rig.transport.releaseCalls, 1);
}

// With 0x01 the decoded words do not sum to 0 modulo 65536, so each model ends after the code read
// with no block written.
TEST(CompressedPackages, ChecksumErrorEndsBeforeAnyWrite) {
  for (const char* model : {"CYG-903", "OCH-430", "KEV-377"}) {
    PackageRecipe recipe;
    recipe.model = model;
    UpdateRig rig(recipe, TwoMemberSlot(0x01));
    Session& s = rig.Start();
    rig.Run();
    EXPECT_EQ(rig.Sent(), (std::vector<Cdb>{InquiryCdb(96, 0xC0), ReadPageCdb(7)})) << model;
    ASSERT_EQ(rig.window.BoxTexts(), std::vector<std::string>{"Checksum error!"});
    EXPECT_FALSE(rig.window.boxes[0].hasCaption);
    EXPECT_EQ(s.exitCode, 1);
    EXPECT_TRUE(rig.window.terminationRequested);
  }
}

// Varied content through our encoder: 128 KiB variants whose last word balances the sum, so
// that ImageChecksum holds for any checksum length beyond them.
std::vector<uint8_t> BalancedVariantImage(uint8_t salt) {
  // A 128 KiB pattern that differs with salt, so the two variants decode to distinguishable data.
  std::vector<uint8_t> image(0x20000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 7 + (i >> 9) * 3) ^ salt);
  uint32_t sum = 0;
  // Sums the big-endian words except the last one: the loop stops at i = 0x1FFFC, leaving the word
  // at 0x1FFFE.
  for (size_t i = 0; i + 2 < image.size(); i += 2) sum += (image[i] << 8) | image[i + 1];
  // The last word becomes the 16-bit complement of the partial sum, bringing the total to 0 modulo
  // 65536; when the low bits are already 0, 0x10000 truncates to 0 and still balances.
  const uint16_t balance = static_cast<uint16_t>(0x10000 - (sum & 0xFFFF));
  image[image.size() - 2] = static_cast<uint8_t>(balance >> 8);
  image[image.size() - 1] = static_cast<uint8_t>(balance);
  return image;
}

TEST(CompressedPackages, EncodedVariantsFamilyDSendsTheDrivesVariant) {
  pack::Variant first, second;
  first.code[0] = 0x11, first.code[1] = 0x22, first.code[2] = 0x33;
  second.code[0] = 0x21, second.code[1] = 0x43, second.code[2] = 0x65;  // the drive's code
  first.image = BalancedVariantImage(0x00);
  second.image = BalancedVariantImage(0x5A);
  std::string error;
  // An empty result means the encoder refused the variants, and error tells why.
  const std::vector<uint8_t> compressed = pack::BuildCompressedImage({first, second}, error);
  ASSERT_FALSE(compressed.empty()) << error;

  PackageRecipe recipe;  // MXA-512: family D
  UpdateRig rig(recipe, compressed);
  Session& s = rig.Start();
  ASSERT_EQ(s.packageMode, PackageMode::Compressed);
  rig.Run();

  // The drive should get the second variant padded with zeros to kDecodedImageSize.
  std::vector<uint8_t> decoded(kDecodedImageSize, 0);
  std::copy(second.image.begin(), second.image.end(), decoded.begin());
  const auto sent = rig.Sent();
  // Opening Inquiry, page 7 read, 64 + 184 blocks, then the probe and the standard Inquiry: 252
  // commands.
  ASSERT_EQ(sent.size(), 2u + 64u + 184u + 2u);
  EXPECT_EQ(sent[1], ReadPageCdb(7));
  // The first pass begins at command 2 and sends the decoded image from 0x170000; the second
  // begins at command 66 (2 + 64) and sends it from 0.
  for (uint32_t i = 0; i < 64; ++i) ASSERT_TRUE(rig.DataIs(2 + i, decoded.data(), 0x170000 + i * 0x2000, 0x2000)) << i;
  for (uint32_t i = 0; i < 184; ++i) ASSERT_TRUE(rig.DataIs(66 + i, decoded.data(), i * 0x2000, 0x2000)) << i;
  EXPECT_EQ(s.exitCode, 0);
}

}  // namespace
}  // namespace trevlomax::testing
