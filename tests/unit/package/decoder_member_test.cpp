// Member headers, the search, one decoding run into DecodedImage, and the checksum.
#include <gtest/gtest.h>

#include <sstream>

#include "lh4/huffman_decoder.h"
#include "package/member_decoder.h"
#include "support/decoder_support.h"

namespace trevlomax {
namespace {

using testing::BitWriter;
using testing::MakeSlot;
using testing::MemberRecipe;
using testing::SingleLiteralStream;

// Holds the slot bytes and a MemberDecoder built over slot.data(). Members are initialised in
// declaration order, so slot must stay declared before d or the decoder would be handed the data
// of an empty vector. The decoder writes its progress dots to err and its messages to out, so
// tests read both.
struct DecoderRun {
  std::vector<uint8_t> slot;
  MemberDecoder d;
  std::ostringstream out, err;
  explicit DecoderRun(std::vector<uint8_t> s) : slot(std::move(s)), d(slot.data()) { d.SetStreams(&out, &err); }
};

// Only the decoded size and the coded bytes are set; markers, code bytes, digits and sizes keep
// MemberRecipe's defaults.
MemberRecipe Member(uint32_t decodedSize, std::vector<uint8_t> coded) {
  MemberRecipe m;
  m.decodedSize = decodedSize;
  m.coded = std::move(coded);
  return m;
}

// One block: literal 'A' (code 0) and the match length symbol 263 = 10 bytes (code 1), a single
// position code, then the given symbol codes.
std::vector<uint8_t> LiteralAndMatchStream(uint16_t blockSize, const std::string& symbols,
                                           unsigned positionCode = 0) {
  BitWriter w;
  w.Put(blockSize, 16);
  w.Put(4, 5).Bits("000 000 001").Bits("00").Bits("001");  // length codes 2 -> "0", 3 -> "1"
  // 264 code lengths follow, one for each symbol 0..263.
  w.Put(264, 9);
  // The count after a "0" is stored less 20, so a run of 65 zero lengths is written as 45.
  w.Bits("0").Put(65 - 20, 9);   // 65 zero lengths
  w.Bits("1");                   // symbol 65: length 1
  // Symbols 66..262 are 197 symbols, written as 197 - 20 = 177.
  w.Bits("0").Put(197 - 20, 9);  // symbols 66..262: zero
  w.Bits("1");                   // symbol 263: length 1
  // Going by the cases below, position code 0 gives a match at distance 1 and code 1 gives
  // distance 2.
  w.Put(0, 4).Put(positionCode, 4);  // position: a single code
  // Each "0" emits 'A' and each "1" emits the 10-byte match.
  w.Bits(symbols);
  return w.Bytes();
}

TEST(MemberHeader, VersionMarkerSearchAndDigits) {
  struct Case {
    const char* what;
    int markerAt;
    int secondMarkerAt;
    uint32_t versionPos;
  };
  // versionPos is one past the last marker, or 32 when there is none; the two digits sit at
  // versionPos + 2 and + 3, stored complemented.
  const Case cases[] = {
      {"markers at 40 and 44: the one at 44 counts", 40, 44, 45},
      {"marker at 32", 32, -1, 33},
      {"marker at 47: digits in the coded bytes", 47, -1, 48},
      {"no marker: digits at 34 and 35", -1, -1, 32},
  };
  for (const auto& c : cases) {
    MemberRecipe m = Member(5, SingleLiteralStream(5, 'A'));
    // The recipe plants no marker, so each case places its own.
    m.markerAt = -1;
    auto slot = MakeSlot({m});
    if (c.markerAt >= 0) slot[c.markerAt] = 0xA3;
    if (c.secondMarkerAt >= 0) slot[c.secondMarkerAt] = 0xA3;
    slot[c.versionPos + 2] = 0xCE;  // ~'1'
    slot[c.versionPos + 3] = 0xCC;  // ~'3'
    DecoderRun r(slot);
    r.d.ReadMemberHeader(true);
    EXPECT_EQ(r.d.MemberVersionPos, c.versionPos) << c.what;
    // Digits '1' and '3' give 10 * 1 + 3 = 13.
    EXPECT_EQ(r.d.MemberVersion(), 13) << c.what;
    // The coded-data position is 14 whatever the marker search finds.
    EXPECT_EQ(r.d.MemberCodePos, 14u) << c.what;
  }
}

TEST(MemberHeader, VersionIsTakenModulo256) {
  MemberRecipe m = Member(0, {});
  // 10 * -1 + 0 = -10, and -10 + 256 = 246.
  m.digits[0] = '0' - 1;  // (10 * -1 + 0) mod 256
  m.digits[1] = '0';
  DecoderRun r(MakeSlot({m}));
  r.d.ReadMemberHeader(true);
  EXPECT_EQ(r.d.MemberVersion(), 246);
}

// Coded data starts 48 bytes into a member, and MemberCursor moves to its end: 48 + 300 = 348.
// With false, the header is read at MemberCursor instead of the slot's start, so the second member
// gives 348 + 48, 348 + 14 and 348 + 348 = 696.
TEST(MemberHeader, ReadsSizesAndPreparesTheBitInput) {
  MemberRecipe m = Member(0x123456, std::vector<uint8_t>(300, 0x55));
  DecoderRun r(MakeSlot({m, m}));
  r.d.ReadMemberHeader(true);
  EXPECT_EQ(r.d.DecodedSize, 0x123456u);
  EXPECT_EQ(r.d.Huffman().InputPos, 48u);
  EXPECT_EQ(r.d.Huffman().InputLeft, 300u);
  EXPECT_EQ(r.d.MemberCursor, 348u);
  r.d.ReadMemberHeader(false);
  EXPECT_EQ(r.d.Huffman().InputPos, 348u + 48);
  EXPECT_EQ(r.d.MemberCodePos, 348u + 14);
  EXPECT_EQ(r.d.MemberCursor, 696u);
}

// Only the three code bytes are matched against WantedCode; b still matches with broken
// complements. Every search starts again from the first member, which is why A is found at 14
// after B.
TEST(MemberSearch, MatchesOnCodeBytesOnlyAndRestartsEachTime) {
  MemberRecipe a = Member(5, SingleLiteralStream(5, 'A'));
  MemberRecipe b = Member(5, SingleLiteralStream(5, 'B'));
  b.code[0] = 0x44;
  b.validComplements = false;  // complements are not compared
  DecoderRun r(MakeSlot({a, b}));
  const uint8_t wantB[3] = {0x44, 0x22, 0x33};
  std::copy(wantB, wantB + 3, r.d.WantedCode);
  ASSERT_TRUE(SearchMember(r.d, 0x1F0000));
  EXPECT_EQ(r.d.MemberCodePos, 48u + a.coded.size() + 14);
  EXPECT_EQ(r.d.DecodeMember(), DecodeOutcome::Complete);
  EXPECT_EQ(std::string(r.d.DecodedImage.begin(), r.d.DecodedImage.begin() + 5), "BBBBB");

  const uint8_t wantA[3] = {0x11, 0x22, 0x33};
  std::copy(wantA, wantA + 3, r.d.WantedCode);
  ASSERT_TRUE(SearchMember(r.d, 0x1F0000));
  EXPECT_EQ(r.d.MemberCodePos, 14u);

  const uint8_t none[3] = {0x11, 0x22, 0x34};
  std::copy(none, none + 3, r.d.WantedCode);
  EXPECT_FALSE(SearchMember(r.d, 0x1F0000));
}

// The limit acts as TotalLength. Member a ends at 48 + its coded size, so a limit equal to that
// stops after one header. One byte more lets b's header be read.
TEST(MemberSearch, StopsAtTotalLength) {
  MemberRecipe a = Member(5, SingleLiteralStream(5, 'A'));
  MemberRecipe b = a;
  b.code[2] = 0x99;
  DecoderRun r(MakeSlot({a, b}));
  const uint8_t wantB[3] = {0x11, 0x22, 0x99};
  std::copy(wantB, wantB + 3, r.d.WantedCode);
  // The first member already reaches TotalLength: exactly one header is read.
  EXPECT_FALSE(SearchMember(r.d, 48 + static_cast<uint32_t>(a.coded.size())));
  EXPECT_EQ(r.d.MemberCodePos, 14u);
  EXPECT_TRUE(SearchMember(r.d, 49 + static_cast<uint32_t>(a.coded.size())));
}

TEST(MemberSearch, EndsWithoutMatchWhenHeadersRunOffTheSlot) {
  MemberRecipe a = Member(5, SingleLiteralStream(5, 'A'));
  // The next header would start at 48 + kSlotSize - 60 = kSlotSize - 12, which is fewer than 48
  // bytes from the end.
  a.compressedSizeOverride = static_cast<int>(kSlotSize - 60);  // next header would straddle the end
  DecoderRun r(MakeSlot({a}));
  r.d.WantedCode[0] = 0x77;
  EXPECT_FALSE(SearchMember(r.d, 0xFFFFFFFF));
  EXPECT_EQ(r.d.MemberCodePos, 14u);  // the last header read completely

  // A CompressedSize that would wrap the cursor around 4 GiB ends the search too.
  MemberRecipe w = a;
  w.compressedSizeOverride = -1;
  auto slot = MakeSlot({w});
  // Bytes 26..29 set to 0xFF give a size of 0xFFFFFFFF, and adding it to the cursor would overflow
  // 32 bits.
  for (int i = 26; i < 30; ++i) slot[i] = 0xFF;
  DecoderRun r2(slot);
  r2.d.WantedCode[0] = 0x77;
  EXPECT_FALSE(SearchMember(r2.d, 0xFFFFFFFF));
}

// One dot per 4096-byte stretch started, that is the size divided by 4096 and rounded up: 4096
// gives 1, 4097 gives 2, 65535 gives 16, 0 gives none. The 0xEE fill shows that no byte past the
// decoded size is written.
TEST(DecodeRun, DotsPerWindowAndDecodedSizeEdges) {
  struct Case {
    uint32_t size;
    std::string dots;
  };
  const Case cases[] = {{0, ""},      {1, "."},     {4095, "."},
                        {4096, "."},  {4097, ".."}, {8192, ".."},
                        {65535, std::string(16, '.')}};
  for (const auto& c : cases) {
    const std::string& dots = c.dots;
    DecoderRun r(MakeSlot({Member(c.size, SingleLiteralStream(static_cast<uint16_t>(c.size), 'A'))}));
    r.d.DecodedImage.assign(kDecodedImageSize, 0xEE);
    r.d.ReadMemberHeader(true);
    EXPECT_EQ(r.d.DecodeMember(), DecodeOutcome::Complete) << c.size;
    EXPECT_EQ(r.err.str(), dots) << c.size;
    EXPECT_EQ(r.out.str(), "") << c.size;
    for (uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(r.d.DecodedImage[i], 'A') << c.size << " at " << i;
    EXPECT_EQ(r.d.DecodedImage[c.size], 0xEE) << c.size;  // beyond the run: earlier content
  }
}

// Here 65,537 bytes are asked for, one more than the block gives, which forces a second header to
// be read.
TEST(DecodeRun, BlockSizeZeroHolds65536Symbols) {
  // Then the block ends and the next header comes from the zero bits past the stream: all tables
  // single codes of symbol 0, so the 65,537th byte is 0x00.
  const auto stream = testing::ReadBytes(testing::LzhFixture("crafted/blocksize0.lh4"));
  ASSERT_EQ(stream.size(), 7u);
  DecoderRun r(MakeSlot({Member(65537, stream)}));
  r.d.DecodedImage.assign(kDecodedImageSize, 0xEE);
  r.d.ReadMemberHeader(true);
  ASSERT_EQ(r.d.DecodeMember(), DecodeOutcome::Complete);
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(r.d.DecodedImage[i], 'A') << i;
  EXPECT_EQ(r.d.DecodedImage[65536], 0x00);
  EXPECT_EQ(r.d.DecodedImage[65537], 0xEE);
}

// The run stops only between symbols, so 1 + 10 = 11 bytes are written. Byte 11 keeps the fill,
// and a single dot is printed since 11 < 4096.
TEST(DecodeRun, TheLastMatchIsCopiedWholePastDecodedSize) {
  // 'A', then a 10-byte match at distance 1: 11 bytes for a DecodedSize of 5.
  DecoderRun r(MakeSlot({Member(5, LiteralAndMatchStream(2, "0 1"))}));
  r.d.DecodedImage.assign(kDecodedImageSize, 0xEE);
  r.d.ReadMemberHeader(true);
  ASSERT_EQ(r.d.DecodeMember(), DecodeOutcome::Complete);
  EXPECT_EQ(std::string(r.d.DecodedImage.begin(), r.d.DecodedImage.begin() + 11), "AAAAAAAAAAA");
  EXPECT_EQ(r.d.DecodedImage[11], 0xEE);
  EXPECT_EQ(r.err.str(), ".");
}

TEST(DecodeRun, BlockCodesLeftCarriesIntoTheNextRun) {
  // The first member's block holds 10 symbols but the member decodes only 5: the next run
  // continues that block with its tables and reads no header of its own.
  MemberRecipe first = Member(5, SingleLiteralStream(10, 'A'));
  // These coded bytes are never read; the five 'A's come from the first member's leftover block.
  MemberRecipe second = Member(5, std::vector<uint8_t>(8, 0xFF));
  second.code[0] = 0x55;
  MemberRecipe third = Member(3, SingleLiteralStream(3, 'C'));
  third.code[0] = 0x66;
  DecoderRun r(MakeSlot({first, second, third}));
  // Each run writes from the start of DecodedImage. The third run's "CCC" overwrites the second
  // run's first three 'A's, and byte 5 was never written, so it is still 0. The third block of 3
  // symbols is used up, leaving BlockCodesLeft at 0.
  for (uint8_t code : {0x11, 0x55, 0x66}) {
    const uint8_t wanted[3] = {code, 0x22, 0x33};
    std::copy(wanted, wanted + 3, r.d.WantedCode);
    ASSERT_TRUE(SearchMember(r.d, 0x1F0000));
    ASSERT_EQ(r.d.DecodeMember(), DecodeOutcome::Complete);
  }
  EXPECT_EQ(r.d.Huffman().BlockCodesLeft, 0);
  EXPECT_EQ(std::string(r.d.DecodedImage.begin(), r.d.DecodedImage.begin() + 6), std::string("CCCAA\0", 6));
}

TEST(DecodeRun, NoWindowStopsWithTheMessage) {
  DecoderRun r(MakeSlot({Member(5, SingleLiteralStream(5, 'A'))}));
  // A null window makes the run stop before any output: no dot, and the image keeps its initial
  // zero.
  r.d.AllocateWindow = [](uint32_t) { return std::unique_ptr<uint8_t[]>(); };
  r.d.ReadMemberHeader(true);
  EXPECT_EQ(r.d.DecodeMember(), DecodeOutcome::StoppedEarly);
  EXPECT_EQ(r.out.str(), "\nOut of memory.\n");
  EXPECT_EQ(r.err.str(), "");
  EXPECT_EQ(r.d.DecodedImage[0], 0);
}

TEST(DecodeRun, OneWindowOfFourKilobytesPerRun) {
  // 9000 bytes span three 4096-byte stretches, yet only one 4096-byte window is asked for.
  DecoderRun r(MakeSlot({Member(9000, SingleLiteralStream(9000, 'A'))}));
  int calls = 0;
  uint32_t asked = 0;
  r.d.AllocateWindow = [&](uint32_t size) {
    ++calls;
    asked = size;
    return std::make_unique<uint8_t[]>(size);
  };
  r.d.ReadMemberHeader(true);
  EXPECT_EQ(r.d.DecodeMember(), DecodeOutcome::Complete);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(asked, 4096u);
}

TEST(DecodeRun, MalformedMembersStopEarlyInsideTheBuffers) {
  struct Case {
    const char* what;
    std::vector<uint8_t> coded;
    uint32_t decodedSize;
  };
  const auto fixture = [](const char* name) { return testing::ReadBytes(testing::LzhFixture(name)); };
  // Each malformed input must end as StoppedEarly instead of reading or writing outside the slot,
  // the window or DecodedImage. The last case uses position code 1, a match at distance 2, when
  // only one byte has been written.
  const Case cases[] = {
      {"match before the first byte", fixture("crafted/match_before_start.lh4"), 3},
      {"symbol 511", fixture("crafted/single_code511.lh4"), 5},
      {"14 position lengths", fixture("crafted/poscount14.lh4"), 6},
      {"15 position lengths", fixture("crafted/poscount15.lh4"), 6},
      {"-lh5- stream", fixture("crafted/lh5_far_distances.lh5stream"), 17222},
      {"DecodedSize beyond DecodedImage", SingleLiteralStream(5, 'A'), kDecodedImageSize + 1},
      {"a match 2 back after one byte", LiteralAndMatchStream(3, "0 1", 1), 40},
  };
  for (const auto& c : cases) {
    DecoderRun r(MakeSlot({Member(c.decodedSize, c.coded)}));
    r.d.ReadMemberHeader(true);
    EXPECT_EQ(r.d.DecodeMember(), DecodeOutcome::StoppedEarly) << c.what;
  }
}

TEST(DecodeRun, CodedDataPastTheSlotStopsTheRun) {
  const auto stream = SingleLiteralStream(5, 'A');
  // With 7 the coded data ends exactly at the slot's end and decodes; with 100 the stated size
  // reaches past the slot, and the run stops.
  for (int compressed : {7, 100}) {
    std::vector<uint8_t> slot(kSlotSize, 0);
    MemberRecipe m = Member(5, stream);
    m.compressedSizeOverride = compressed;
    const auto member = testing::MakeMember(m);
    const size_t at = kSlotSize - member.size();  // the stream ends with the slot
    std::copy(member.begin(), member.end(), slot.begin() + static_cast<long>(at));
    DecoderRun r(slot);
    // Setting the cursor by hand lets ReadMemberHeader(false) read the header placed at the slot's
    // end.
    r.d.MemberCursor = static_cast<uint32_t>(at);
    r.d.ReadMemberHeader(false);
    EXPECT_EQ(r.d.DecodeMember(), compressed == 7 ? DecodeOutcome::Complete : DecodeOutcome::StoppedEarly)
        << compressed;
  }
}

TEST(DecodeRun, ABadTableIsReportedOnStandardOutputAndStopsTheRun) {
  BitWriter w;
  w.Put(5, 16).Put(0, 5).Put(3, 5);  // length codes: single code 3 (length 1)
  // A single one-bit code uses only half the code space, so the table is rejected. The report goes
  // to out, not to the dot stream.
  w.Put(1, 9);                       // symbol 0 alone, one bit long: half the code space empty
  DecoderRun r(MakeSlot({Member(5, w.Bytes())}));
  r.d.ReadMemberHeader(true);
  EXPECT_EQ(r.d.DecodeMember(), DecodeOutcome::StoppedEarly);
  EXPECT_NE(r.out.str().find("\nBad table ("), std::string::npos);
}

// Big-endian 16-bit words over [0, L - 4) must sum to 0 mod 65536. Here 0x1234 + 0xABCD = 0xBE01,
// the check word is 0x10000 - 0xBE01 = 0x41FF, and the three sum to 0x10000.
TEST(Checksum, WordsUpToLMinusSixSumToZero) {
  DecoderRun r(MakeSlot({}));
  auto& img = r.d.DecodedImage;
  img[0] = 0x12;
  img[1] = 0x34;
  img[100] = 0xAB;
  img[101] = 0xCD;
  const uint32_t L = 0x170000;
  const uint32_t check = (0x10000 - ((0x1234 + 0xABCD) & 0xFFFF)) & 0xFFFF;
  img[L - 6] = static_cast<uint8_t>(check >> 8);
  img[L - 5] = static_cast<uint8_t>(check);
  img[L - 4] = 0x99;  // the last four bytes are not summed
  img[L - 1] = 0x77;
  EXPECT_TRUE(r.d.ImageChecksum(L));
  // A length of 0x1A0002 also sums the bytes at L - 4 (high byte, 0x9900) and L - 1 (low byte,
  // 0x77), so the total is no longer 0.
  EXPECT_FALSE(r.d.ImageChecksum(0x1A0000 + 2));
  img[L - 7] = 1;  // odd offsets are low bytes of words: this adds 1
  EXPECT_FALSE(r.d.ImageChecksum(L));
  EXPECT_FALSE(r.d.ImageChecksum(kDecodedImageSize + 2));  // beyond DecodedImage: not verifiable
  DecoderRun zero(MakeSlot({}));
  // An all-zero image sums to 0 and passes at any length inside DecodedImage.
  EXPECT_TRUE(zero.d.ImageChecksum(0x1A0000));  // why a stopped run must never reach the checksum
}

}  // namespace
}  // namespace trevlomax
