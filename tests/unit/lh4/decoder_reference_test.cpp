// Streams made by other -lh4- encoders (LhA 1.22, jLHA) and hand-made edge streams, decoded
// through members built around them, against outputs no LZH decoder of ours produced.
#include <gtest/gtest.h>

#include <zlib.h>

#include <sstream>

#include "package/member_decoder.h"
#include "support/decoder_support.h"

namespace trevlomax {
namespace {

using testing::LzhFixture;
using testing::ReadBytes;

// The whole of a gzip file (zlib, so that no program is started).
std::vector<uint8_t> ReadGzip(const std::string& path) {
  std::vector<uint8_t> out;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return out;
  uint8_t chunk[65536];
  int n = 0;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
  gzclose(file);
  return out;
}

struct Reference {
  std::string stream;
  std::string expected;
};

// Decodes `stream` as the only member of a slot, with DecodedImage pre-filled with 0xEE.
void ExpectDecodes(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& expected,
                   const std::string& what) {
  ASSERT_LE(stream.size() + kMemberHeaderSize, kSlotSize) << what;
  testing::MemberRecipe m;
  m.decodedSize = static_cast<uint32_t>(expected.size());
  m.coded = stream;
  auto slot = testing::MakeSlot({m});
  MemberDecoder d(slot.data());
  std::ostringstream out, err;
  d.SetStreams(&out, &err);
  d.DecodedImage.assign(kDecodedImageSize, 0xEE);
  std::copy(m.code, m.code + 3, d.WantedCode);
  ASSERT_TRUE(SearchMember(d, 0x1F0000)) << what;
  ASSERT_EQ(d.DecodeMember(), DecodeOutcome::Complete) << what;
  EXPECT_EQ(out.str(), "") << what;
  EXPECT_EQ(err.str(), std::string((expected.size() + 4095) / 4096, '.')) << what;
  const size_t limit = std::min<size_t>(expected.size(), kDecodedImageSize);
  ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<long>(limit), d.DecodedImage.begin()))
      << what;
  if (limit < kDecodedImageSize) {
    EXPECT_EQ(d.DecodedImage[limit], 0xEE) << what;
  }
}

TEST(DecoderReference, JlhaStreams) {
  const char* names[] = {"empty", "one",  "two",    "abab",     "small",    "text",      "mixed",
                         "mixed4k", "zeros", "rand", "runs", "dist4096", "dist4097", "multiblock"};
  for (const char* n : names) {
    const std::string base = LzhFixture(std::string("jlha_generated/") + n + ".bin");
    ExpectDecodes(ReadBytes(base + ".lh4"), ReadBytes(base), n);
  }
}

TEST(DecoderReference, LhA122GplStream) {
  const auto expected = ReadBytes(LzhFixture("lhasa_amiga122/expected_gpl-2"));
  ASSERT_EQ(expected.size(), 18092u);
  ExpectDecodes(ReadBytes(LzhFixture("lhasa_amiga122/raw/0_gpl-2.raw")), expected, "gpl-2");
}

TEST(DecoderReference, LhA122LongStreamFillsDecodedImage) {
  // 1,241,658 bytes in 9 blocks, with matches 4,096 back.
  const std::vector<uint8_t> expected = ReadGzip(LzhFixture("lhasa_amiga122/expected_long.txt.gz"));
  ASSERT_EQ(expected.size(), 1241658u);
  ExpectDecodes(ReadBytes(LzhFixture("lhasa_amiga122/raw/0_long.txt.raw")), expected, "long.txt");
}

TEST(DecoderReference, CraftedWellFormedStreams) {
  struct Case {
    const char* stream;
    std::vector<uint8_t> expected;
  };
  const std::vector<uint8_t> five(5, 'A'), six(6, 'A');
  const Case cases[] = {
      {"crafted/single_AAAAA.lh4", ReadBytes(LzhFixture("crafted/AAAAA.expected"))},
      {"crafted/poscount13.lh4", ReadBytes(LzhFixture("crafted/AAAAAA.expected"))},
      // A single position code outside the alphabet is harmless while no match uses it.
      {"crafted/single_pos13_unused.lh4", five},
  };
  ASSERT_EQ(cases[0].expected, five);
  ASSERT_EQ(cases[1].expected, six);
  for (const auto& c : cases) ExpectDecodes(ReadBytes(LzhFixture(c.stream)), c.expected, c.stream);
}

}  // namespace
}  // namespace trevlomax
