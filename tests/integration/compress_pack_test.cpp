// trevlomax-pack compress / extract / info on compressed images, run as the user runs them.
#include <gtest/gtest.h>

#include <fstream>

#include "package/member_decoder.h"
#include "pack_file.h"
#include "support/programs.h"
#include "support/run_process.h"
#include "support/decoder_support.h"

namespace trevlomax {
namespace {

using namespace testing;

void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

// code is the text passed to --variant, in hex, decimal or mixed, and bytes are the values it must
// parse to; the tests compare header bytes against bytes.
struct VariantFile {
  std::string code;
  uint8_t bytes[3];
  std::string version;
  std::filesystem::path file;
  std::vector<uint8_t> image;
};

// The three images differ in code, version, seed and size. FixChecksum runs after the page
// patterning, so the check words match the bytes that are written.
std::vector<VariantFile> ThreeVariants(const std::filesystem::path& dir) {
  std::vector<VariantFile> v = {
      {"0x11,0x22,0x33", {0x11, 0x22, 0x33}, "07", dir / "a.img", {}},
      {"68,85,102", {0x44, 0x55, 0x66}, "12", dir / "b.img", {}},
      {"0xA0,0,255", {0xA0, 0x00, 0xFF}, "99", dir / "c.img", {}},
  };
  for (size_t i = 0; i < v.size(); ++i) {
    pack::SampleImageRecipe recipe;
    // 0x1F0000 is 2031616 and 0x180000 is 1572864, the decoded sizes that info is expected to
    // print for the first and third member.
    recipe.size = i == 2 ? 0x180000 : 0x1F0000;
    std::copy(v[i].bytes, v[i].bytes + 3, recipe.code);
    recipe.seed = 1000 + static_cast<uint32_t>(i);
    v[i].image = pack::MakeSampleImage(recipe);
    // Three of four 4 KiB pages blank, so that three variants fit the slot.
    for (size_t k = 0; k < v[i].image.size(); ++k)
      if ((k >> 12) % 4 != 0) v[i].image[k] = static_cast<uint8_t>(k >> 16);
    pack::FixChecksum(v[i].image, 0x170000);
    WriteAll(v[i].file, v[i].image);
  }
  return v;
}

std::string CompressArgs(const std::vector<VariantFile>& v) {
  std::string args;
  // Each variant adds " --variant code:version:file" with the path passed through Quote, so the
  // code and version text reach the tool exactly as typed.
  for (const auto& x : v) args += " --variant " + x.code + ":" + x.version + ":" + Quote(x.file);
  return args;
}

TEST(PackCompress, CompressCreateExtractRoundTripOfThreeVariants) {
  const auto dir = FreshDir("compress_roundtrip");
  const auto v = ThreeVariants(dir);
  // 2>&1 folds stderr into r.out, so a refused command shows its message in the assertion.
  auto r = RunCommand(kPack + " compress" + CompressArgs(v) + " -o " + Quote(dir / "c.lzi") + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  // The check words sit at 0x170000, the length family D verifies.
  r = RunCommand(kPack + " create --image " + Quote(dir / "c.lzi") + " --model MXA-512 --fw-version 1.07 -o " +
                 Quote(dir / "p.pkg") + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;

  // The image holds the members back to back with the tool's header layout.
  const auto image = testing::ReadBytes((dir / "c.lzi").string());
  ASSERT_LE(image.size(), kSlotSize);
  auto slot = image;
  slot.resize(kSlotSize, 0);
  MemberDecoder reader(slot.data());
  for (size_t i = 0; i < v.size(); ++i) {
    const uint32_t at = reader.MemberCursor;
    // true restarts the walk at the slot's first header; false reads the next header from
    // MemberCursor.
    const bool match = reader.ReadMemberHeader(i == 0);
    EXPECT_FALSE(match);  // WantedCode 0,0,0
    EXPECT_TRUE(HasCompressedSignature(slot.data() + at)) << i;
    EXPECT_TRUE(IsValidCompatCode(slot.data() + at + 14)) << i;
    // Only the even offsets 14, 16 and 18 hold the code bytes; the bytes between them are what
    // info reports on as the complements.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(slot[at + 14 + 2 * k], v[i].bytes[k]) << i;
    EXPECT_EQ(reader.DecodedSize, v[i].image.size()) << i;
    EXPECT_EQ(reader.MemberVersion(), std::stoi(v[i].version)) << i;
    int markers = 0;
    // Exactly one byte among header bytes 32 to 47 must be 0xA3.
    for (int k = 32; k < 48; ++k) markers += slot[at + k] == 0xA3;
    EXPECT_EQ(markers, 1) << i;
  }
  // After the third header the cursor equals the file length: the members are back to back, with
  // nothing after the last one.
  EXPECT_EQ(reader.MemberCursor, image.size());

  for (const auto& x : v) {
    const auto out = dir / ("out_" + x.version);
    // --check 0x170000 is where FixChecksum placed the check words, so the sum is zero.
    // 2>/dev/null keeps only stdout, where the version and verdict are searched.
    r = RunCommand(kPack + " extract --code " + x.code + " --check 0x170000 -o " + Quote(out) + " " +
                   Quote(dir / "p.pkg") + " 2>/dev/null");
    EXPECT_EQ(r.status, 0) << x.code << "\n" << r.out;
    // The version text "07" must be printed as 7, through stoi.
    EXPECT_NE(r.out.find("version " + std::to_string(std::stoi(x.version))), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("zero (passes)"), std::string::npos) << r.out;
    EXPECT_EQ(testing::ReadBytes(out.string()), x.image) << x.code;
  }
  // The bare image works as input too.
  r = RunCommand(kPack + " extract --code 0xA0,0,255 -o " + Quote(dir / "bare") + " " + Quote(dir / "c.lzi") +
                 " 2>/dev/null");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(testing::ReadBytes((dir / "bare").string()), v[2].image);

  r = RunCommand(kPack + " info " + Quote(dir / "p.pkg"));
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* line : {"PackageMode:         3 (compressed)", "Members:             3",
                           "code 11,22,33 (complements valid), version 7, decoded 2031616",
                           "code 44,55,66 (complements valid), version 12",
                           "code A0,00,FF (complements valid), version 99, decoded 1572864"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(PackCompress, ExtractFailsWithoutMatchOnAFailedChecksumAndOnAStoppedRun) {
  const auto dir = FreshDir("compress_extract_errors");
  const auto v = ThreeVariants(dir);
  auto r = RunCommand(kPack + " compress" + CompressArgs(v) + " -o " + Quote(dir / "c.lzi") + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;

  // The last code byte differs (0x34 against 0x33): no member matches, and no output file may
  // appear.
  r = RunCommand(kPack + " extract --code 0x11,0x22,0x34 -o " + Quote(dir / "x") + " " + Quote(dir / "c.lzi") + " 2>&1");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));

  // At 0x1A0000 the sum covers bytes past the check words at 0x170000, so it is not zero and
  // extract fails.
  r = RunCommand(kPack + " extract --code 0x11,0x22,0x33 --check 0x1A0000 -o " + Quote(dir / "y") + " " +
                 Quote(dir / "c.lzi") + " 2>/dev/null");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("not zero"), std::string::npos) << r.out;

  // A member whose first symbol is a match: the run stops, nothing is written.
  testing::MemberRecipe m;
  // The crafted stream begins with a match although nothing has been decoded yet to copy from.
  m.decodedSize = 3;
  m.coded = testing::ReadBytes(testing::LzhFixture("crafted/match_before_start.lh4"));
  WriteAll(dir / "bad.lzi", testing::MakeMember(m));
  r = RunCommand(kPack + " extract --code 0x11,0x22,0x33 -o " + Quote(dir / "z") + " " + Quote(dir / "bad.lzi") +
                 " 2>&1");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "z"));
}

TEST(PackCompress, RefusesWhatTheSlotCannotHoldAndWritesNothing) {
  const auto dir = FreshDir("compress_refuse");
  // Two incompressible 1.25 MiB variants: more than the 2 MiB slot together.
  std::vector<uint8_t> noise(0x140000);
  // Linear congruential noise, taking bits 23 to 30 as each byte. Two such 0x140000-byte files
  // make 2.5 MiB against the 2 MiB slot.
  uint32_t x = 12345;
  for (auto& b : noise) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>(x >> 23);
  }
  WriteAll(dir / "n1", noise);
  // Flipping one bit keeps the two files distinct.
  noise[7] ^= 1;
  WriteAll(dir / "n2", noise);
  auto r = RunCommand(kPack + " compress --variant 1,2,3:01:" + Quote(dir / "n1") + " --variant 1,2,4:01:" +
                      Quote(dir / "n2") + " -o " + Quote(dir / "big") + " 2>&1");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "big"));

  // 257 variants.
  WriteAll(dir / "tiny", {1, 2, 3});
  std::string args;
  // The code is i%256, i/256, 0: i = 1 gives 1,0,0 and i = 256 gives 0,1,0. All 257 codes are
  // distinct, so only the count can be refused.
  for (int i = 0; i < 257; ++i)
    args += " --variant " + std::to_string(i % 256) + "," + std::to_string(i / 256) + ",0:01:" + Quote(dir / "tiny");
  r = RunCommand(kPack + " compress" + args + " -o " + Quote(dir / "many") + " 2>&1");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "many"));

  // Malformed --variant arguments and a repeated code.
  for (const std::string recipe : {"1,2:01:", "1,2,3:1:", "1,2,256:01:", "1,2,3:0a:"}) {
    r = RunCommand(kPack + " compress --variant " + recipe + Quote(dir / "tiny") + " -o " + Quote(dir / "bad") + " 2>&1");
    EXPECT_NE(r.status, 0) << recipe << "\n" << r.out;
  }
  // The same code appears twice, with different versions.
  r = RunCommand(kPack + " compress --variant 1,2,3:01:" + Quote(dir / "tiny") + " --variant 1,2,3:02:" +
                 Quote(dir / "tiny") + " -o " + Quote(dir / "dup") + " 2>&1");
  EXPECT_NE(r.status, 0) << r.out;
  // All four malformed runs wrote to "bad", so this one check covers each of them.
  EXPECT_FALSE(std::filesystem::exists(dir / "bad"));
  EXPECT_FALSE(std::filesystem::exists(dir / "dup"));
}

}  // namespace
}  // namespace trevlomax
