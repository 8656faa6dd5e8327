/*
 * Tests the package record helpers: big-endian field reads, the conversion of trailer fields into
 * TransferParameters through PackageView, the fourteen-byte compressed signature, copying out of
 * the image, compat-code checks, ValidatePackage's messages and the model family table. Records
 * come from testing::MakeRecord; each case changes PackageRecipe defaults one field at a time.
 * ConvertCommandTimeout fills only the time-out, and ConvertTransferParameters fills the rest.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/bytes.h"
#include "models/model_table.h"
#include "package/package.h"
#include "support/test_package.h"

namespace trevlomax {
namespace {

// 0x001F0000 = 2031616 and 0x8000 = 32768; 0xFFFFFFFE would turn negative if read as signed.
TEST(Package, BigEndianFieldsAreUnsigned) {
  const uint8_t total[] = {0x00, 0x1F, 0x00, 0x00};
  const uint8_t block[] = {0x80, 0x00};
  const uint8_t big[] = {0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(GetBigEndian32(total), 2031616u);
  EXPECT_EQ(GetBigEndian16(block), 32768u);
  EXPECT_EQ(GetBigEndian32(big), 0xFFFFFFFEu);
}

TEST(Package, TrailerConvertsToTransferParameters) {
  testing::PackageRecipe recipe;
  recipe.startOffset = 0x0100;
  recipe.timeout = 0x0102;
  auto rec = testing::MakeRecord(recipe, {});
  TransferParameters p;
  ConvertCommandTimeout(PackageView{rec.data()}, p);
  // Time-out bytes 0x01 0x02 read big-endian give 258.
  EXPECT_EQ(p.CommandTimeout, 258u);
  EXPECT_EQ(p.TotalLength, 0u);  // only the time-out is converted first
  ConvertTransferParameters(PackageView{rec.data()}, p);
  EXPECT_EQ(p.StartOffset, 0x100u);
  EXPECT_EQ(p.TotalLength, 0x1F0000u);
  EXPECT_EQ(p.BlockSize, 0x8000u);
  EXPECT_EQ(p.IdentityBlockOffset, 0xA000u);
  // The default TotalLength of 0x1F0000 over a BlockSize of 0x8000 gives 62 blocks.
  EXPECT_EQ(p.TotalLength / p.BlockSize, 62u);
  EXPECT_EQ(PackageView{rec.data()}.ModelCode(), "MXA-512");
  EXPECT_EQ(PackageView{rec.data()}.FirmwareVersion(), "1.03");
}

TEST(Package, CompressedSignatureIsExactlyFourteenBytes) {
  struct Case {
    std::string head;
    bool compressed;
  } cases[] = {
      {"VXN CYG903 HZ ", true},
      {"VXN CYG903 HZ X", true},   // byte 14 is not compared
      {"VXN CYG903 HZ", false},    // missing trailing blank
      {"vXN CYG903 HZ ", false},
      {"VXN CYG903 HZ_", false},
  };
  for (const auto& c : cases) {
    // The zero fill makes the 13-character head fail on byte 13, which stays 0 instead of a blank.
    std::array<uint8_t, 16> image{};
    std::copy(c.head.begin(), c.head.end(), image.begin());
    EXPECT_EQ(HasCompressedSignature(image.data()), c.compressed) << c.head;
  }
}

TEST(Package, CopyFromImageStoresTerminatingZero) {
  const uint8_t src[] = {1, 2, 3, 4, 5, 6};
  uint8_t dest[8];
  std::fill(std::begin(dest), std::end(dest), 0xEE);
  // The second argument is the start and the third the count: a count of 0 stores only the
  // terminating zero, and 2, 3 copies 3, 4, 5 and then a 0.
  CopyFromImage(src, 0, 0, dest);
  EXPECT_EQ(dest[0], 0);
  EXPECT_EQ(dest[1], 0xEE);
  CopyFromImage(src, 2, 3, dest);
  EXPECT_EQ((std::vector<uint8_t>(dest, dest + 5)), (std::vector<uint8_t>{3, 4, 5, 0, 0xEE}));
}

TEST(Package, CompatCodeValidityUsesUnreducedSums) {
  const uint8_t valid[] = {0x4D, 0xB2, 0x00, 0xFF, 0xFF, 0x00};
  const uint8_t zero[] = {0, 0, 0, 0, 0, 0};
  const uint8_t wrapped[] = {0x80, 0x7F, 0x01, 0xFE, 0x02, 0xFE};  // last pair sums to 256
  // In valid, each adjacent pair sums to 255 (0x4D + 0xB2, 0x00 + 0xFF, 0xFF + 0x00). The all-zero
  // code fails.
  EXPECT_TRUE(IsValidCompatCode(valid));
  EXPECT_FALSE(IsValidCompatCode(zero));
  EXPECT_FALSE(IsValidCompatCode(wrapped));
}

TEST(Package, ValidationNamesEachBrokenProperty) {
  struct Case {
    const char* what;
    void (*change)(testing::PackageRecipe&);
    std::vector<uint8_t> (*patch)(std::vector<uint8_t>);
    const char* expect;
  };
  // Each case breaks one property of an otherwise valid recipe and expects exactly one problem. A
  // start of 0x8000 plus 0x200000 passes 2 MiB, and eight model characters leave no room for a
  // NUL.
  const Case cases[] = {
      {"block size 0", [](testing::PackageRecipe& s) { s.blockSize = 0; }, nullptr, "BlockSize is 0"},
      {"blocks past slot", [](testing::PackageRecipe& s) { s.startOffset = 0x8000; s.totalLength = 0x200000; },
       nullptr, "runs past the 2 MiB image slot"},
      {"identity past slot", [](testing::PackageRecipe& s) { s.identityOffset = 0x200000 - 1023; }, nullptr,
       "IdentityBlockOffset"},
      {"model without NUL", [](testing::PackageRecipe& s) { s.model = "ABCDEFGH"; }, nullptr, "ModelCode"},
      {"version without NUL", [](testing::PackageRecipe& s) { s.version = "1.030"; }, nullptr, "FirmwareVersion"},
  };
  for (const auto& c : cases) {
    testing::PackageRecipe recipe;
    c.change(recipe);
    auto rec = testing::MakeRecord(recipe, {});
    auto problems = ValidatePackage(PackageView{rec.data()});
    ASSERT_EQ(problems.size(), 1u) << c.what;
    EXPECT_NE(problems[0].find(c.expect), std::string::npos) << c.what << ": " << problems[0];
  }
  testing::PackageRecipe ok;
  ok.startOffset = 0x8000;
  // 0x8000 + 0x1F8000 is exactly 0x200000, and the extra 0x7FFF is less than one 0x8000 block, so
  // it is never sent.
  ok.totalLength = 0x1F8000 + 0x7FFF;  // the remainder is never sent, so it may run past
  auto rec = testing::MakeRecord(ok, {});
  EXPECT_TRUE(ValidatePackage(PackageView{rec.data()}).empty());
}

TEST(Package, FamiliesAreTestedInOrderAndCaseSensitive) {
  const std::pair<const char*, char> cases[] = {
      {"CYG-903", 'A'}, {"RIF-92B", 'A'}, {"FQE-418", 'B'}, {"YEL-375", 'B'}, {"GNO-65C", 'C'},
      {"HUP-59F", 'C'}, {"MXA-512", 'D'}, {"KEV-377", 'D'}, {"PRL-330", 'E'}, {"LWY-28K", 'E'},
      {"BHT-740", '-'}, {"WIZ-118", '-'}, {"mxa-512", '-'}, {"MXA-51", '-'}, {"", '-'},
  };
  // Unknown, lowercase, truncated and empty model codes all map to the letter '-'.
  for (auto [model, letter] : cases) EXPECT_EQ(FamilyLetter(FamilyOf(model)), letter) << model;
  EXPECT_TRUE(IsThreeDigitModel("NUJ-226"));
  EXPECT_FALSE(IsThreeDigitModel("LWY-28K"));
  EXPECT_TRUE(IsSafeStateModel("WIZ-118"));
}

}  // namespace
}  // namespace trevlomax
