// The bit input, the code-length headers, the table build and the two decoding operations.
#include <gtest/gtest.h>

#include <sstream>

#include "lh4/huffman_decoder.h"
#include "support/decoder_support.h"

namespace trevlomax {
namespace {

using testing::BitWriter;

// Wraps a HuffmanDecoder around its own byte vector; bytes is declared before d, so it is filled
// first and d gets that vector's pointer and size.
struct Bits {
  std::vector<uint8_t> bytes;
  HuffmanDecoder d;
  explicit Bits(std::vector<uint8_t> b, int left = -1)
      : bytes(std::move(b)), d(bytes.data(), static_cast<uint32_t>(bytes.size())) {
    d.Reports = nullptr;
    d.InputPos = 0;
    // A left of -1 codes the whole vector; a smaller value lets a test put bytes past the coded
    // input, and those must then read as zero.
    d.InputLeft = left < 0 ? static_cast<uint32_t>(bytes.size()) : static_cast<uint32_t>(left);
    // Runs after the position and count are set, so its first load starts at the first coded byte;
    // the tests below show it takes two bytes into BitBuffer.
    d.ResetBitInput();
  }
};

TEST(HuffmanBits, ReadsMostSignificantBitFirstThenZeroBitsPastTheCodedBytes) {
  Bits b({0xA5, 0x3C, 0xF0, 0x77}, 3);  // the fourth byte lies past CompressedSize
  EXPECT_EQ(b.d.BitBuffer, 0xA53C);
  EXPECT_EQ(b.d.ReadBits(0), 0);
  EXPECT_EQ(b.d.ReadBits(4), 0xA);
  EXPECT_EQ(b.d.ReadBits(8), 0x53);
  EXPECT_EQ(b.d.ReadBits(12), 0xCF0);
  // The three reads take 4 + 8 + 12 = 24 bits, 0xA, 0x53 and 0xCF0, which uses up all three coded
  // bytes.
  EXPECT_EQ(b.d.InputLeft, 0u);
  EXPECT_EQ(b.d.ReadBits(16), 0);
  EXPECT_EQ(b.d.ReadBits(16), 0);
  // Zero-bit reads past the end do not move the input position, so 0x77 is never fetched.
  EXPECT_EQ(b.d.InputPos, 3u);
  EXPECT_FALSE(b.d.Faulted());
}

TEST(HuffmanBits, ShiftKeepsPendingByteAndCount) {
  Bits b({0x12, 0x34, 0x56});
  EXPECT_EQ(b.d.PendingBits, 0);  // ResetBitInput took exactly the first two bytes
  b.d.ShiftInBits(3);
  // Worked: 0x1234 << 3 is 0x91A0 in 16 bits, and the top three bits of 0x56 (binary 010) fill the
  // low end to give 0x91A2; the five unused bits stay in PendingByte.
  EXPECT_EQ(b.d.BitBuffer, static_cast<uint16_t>((0x1234 << 3) | (0x56 >> 5)));
  EXPECT_EQ(b.d.PendingBits, 5);
  EXPECT_EQ(b.d.PendingByte, static_cast<uint8_t>(0x56 << 3));
}

TEST(HuffmanLengths, SevenAndEightAreCodedAsOnesEndedByAZeroAndTheZeroRunFollowsTheThirdLength) {
  BitWriter w;
  // In the header, a 3-bit length of 7 goes on with one 1-bit per extra unit until a 0-bit, so
  // "1110" is 7 and "11110" is 8.
  w.Put(8, 5)                        // eight entries
      .Bits("1110 11110 010")        // lengths 7, 8, 2
      .Bits("11")                    // zero run of 3 after the third entry
      .Bits("011 100")               // lengths 3 and 4 at indices 6 and 7
      .Put(0x5A, 8);                 // what follows the header
  Bits b(w.Bytes());
  // The arguments are the table size (19), the width of the entry count (5) and the entry count at
  // which a 2-bit zero run is read (3, after the third length); entries not written up to 19 are
  // expected to be zero.
  b.d.ReadShortLengths(19, 5, 3);
  const uint8_t expected[19] = {7, 8, 2, 0, 0, 0, 3, 4};
  for (int i = 0; i < 19; ++i) EXPECT_EQ(b.d.ShortLengths[i], expected[i]) << "index " << i;
  EXPECT_EQ(b.d.ReadBits(8), 0x5A);
}

TEST(HuffmanLengths, PositionLengthsHaveNoZeroRun) {
  BitWriter w;
  w.Put(4, 4).Bits("001 001 000 010").Put(0x3C, 6);
  Bits b(w.Bytes());
  // A special index of -1 turns the zero run off, so the four 3-bit lengths are read one after
  // another: 1, 1, 0, 2.
  b.d.ReadShortLengths(13, 4, -1);
  EXPECT_EQ(b.d.ShortLengths[0], 1);
  EXPECT_EQ(b.d.ShortLengths[1], 1);
  EXPECT_EQ(b.d.ShortLengths[2], 0);
  EXPECT_EQ(b.d.ShortLengths[3], 2);
  EXPECT_EQ(b.d.ReadBits(6), 0x3C);
}

TEST(HuffmanPositions, SingleCodeTablesConsumeNoBitsForTheCodeItself) {
  struct Case {
    unsigned code;
    std::string extra;
    uint16_t expected;
  };
  const Case cases[] = {
      {0, "", 0},                      // repeats the byte just before
      {1, "", 1},                      // no extra bits
      {2, "1", 3},
      {12, "11111111111", 4095},       // 2,048 + 11 extra bits, the farthest
      {12, "00000000000", 2048},
  };
  for (const auto& c : cases) {
    BitWriter w;
    // A count of 0 followed by a 4-bit code builds a table in which every entry is that code.
    w.Put(0, 4).Put(c.code, 4).Bits(c.extra).Put(0x2D, 6);
    Bits b(w.Bytes());
    b.d.ReadShortLengths(13, 4, -1);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(b.d.ShortTable[i], c.code);
    // A code above 1 reads code-1 extra bits under a leading 1: code 2 with "1" gives 2 + 1 = 3,
    // and code 12 gives 2048 plus up to 2047.
    EXPECT_EQ(b.d.DecodePosition(), c.expected) << "code " << c.code;
    EXPECT_EQ(b.d.ReadBits(6), 0x2D) << "code " << c.code;
    EXPECT_FALSE(b.d.Faulted());
  }
}

TEST(HuffmanPositions, CodedTableGivesPositionsZeroOneAndTwelve) {
  // Lengths: code 0 -> 1 bit "0", code 1 -> "10", code 12 -> "11".
  BitWriter w;
  // Thirteen lengths: 1 and 2 for codes 0 and 1, ten zeros, then 2 for code 12; in canonical order
  // these get "0", "10" and "11".
  w.Put(13, 4).Bits("001 010");
  for (int i = 2; i < 12; ++i) w.Bits("000");
  w.Bits("010");
  w.Bits("0").Bits("10").Bits("11 10000000001").Put(0x15, 5);
  Bits b(w.Bytes());
  b.d.ReadShortLengths(13, 4, -1);
  EXPECT_EQ(b.d.DecodePosition(), 0);
  EXPECT_EQ(b.d.DecodePosition(), 1);
  // "11" is code 12, and its eleven extra bits 10000000001 = 1025 are added to 2048.
  EXPECT_EQ(b.d.DecodePosition(), 2048 + 1025);
  EXPECT_EQ(b.d.ReadBits(5), 0x15);
  EXPECT_FALSE(b.d.Faulted());
}

TEST(HuffmanSymbols, SingleSymbolTableConsumesNoBits) {
  BitWriter w;
  // A 9-bit count of 0 and a 9-bit symbol give a single-symbol table; 0xBEEF comes after it to
  // show that decoding takes no bits.
  w.Put(0, 9).Put('A', 9).Put(0xBEEF, 16);
  Bits b(w.Bytes());
  b.d.ReadSymbolLengths();
  const uint16_t before = b.d.BitBuffer;
  // DecodeSymbol counts this down once per call, so the three decodes bring it to zero.
  b.d.BlockCodesLeft = 3;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.d.DecodeSymbol(), 'A');
  EXPECT_EQ(b.d.BitBuffer, before);
  EXPECT_EQ(b.d.BlockCodesLeft, 0);
  EXPECT_EQ(b.d.ReadBits(16), 0xBEEF);
}

TEST(HuffmanSymbols, LongCodesWalkTheTreeBelowTheTwelveBitTable) {
  // Lengths 1, 2, ..., 14 and 14 for symbols 0..14: a complete code; symbol k (k < 14) is k
  // 1-bits then a 0-bit, symbol 14 is fourteen 1-bits.
  BitWriter w;
  // In bit order: thirteen 1s and a 0 (symbol 13), fourteen 1s (symbol 14), a single 0 (symbol 0),
  // eleven 1s and a 0 (symbol 11), then 111.
  w.Bits("11111111111110").Bits("11111111111111").Bits("0").Bits("111111111110").Put(0x7, 3);
  Bits b(w.Bytes());
  for (int i = 0; i < 14; ++i) b.d.SymbolLengths[i] = static_cast<uint8_t>(i + 1);
  b.d.SymbolLengths[14] = 14;
  // Symbols 12, 13 and 14 have codes longer than twelve bits, so their shared all-ones twelve-bit
  // prefix leads into the tree walk.
  b.d.BuildDecodeTable(kSymbolCount, b.d.SymbolLengths.data(), 12, b.d.SymbolTable.data());
  b.d.BlockCodesLeft = 10;
  EXPECT_EQ(b.d.DecodeSymbol(), 13);
  EXPECT_EQ(b.d.DecodeSymbol(), 14);
  EXPECT_EQ(b.d.DecodeSymbol(), 0);
  EXPECT_EQ(b.d.DecodeSymbol(), 11);  // exactly twelve bits: a table entry, no walk
  EXPECT_EQ(b.d.ReadBits(3), 7);
  EXPECT_FALSE(b.d.Faulted());
}

TEST(HuffmanTable, CanonicalCodesFillTheTableInOrder) {
  HuffmanDecoder d(nullptr, 0);
  std::ostringstream out;
  d.Reports = &out;
  const uint8_t lengths[5] = {2, 1, 3, 0, 3};  // 1 -> 0, 0 -> 10, 2 -> 110, 4 -> 111
  d.BuildDecodeTable(5, lengths, 8, d.ShortTable.data());
  EXPECT_EQ(out.str(), "");
  for (int i = 0; i < 256; ++i) {
    // Symbol 1 ("0") fills entries 0..127, symbol 0 ("10") 128..191, symbol 2 ("110") 192..223 and
    // symbol 4 ("111") 224..255; symbol 3 has length 0 and gets no entry.
    const uint16_t want = i < 128 ? 1 : i < 192 ? 0 : i < 224 ? 2 : 4;
    ASSERT_EQ(d.ShortTable[i], want) << "entry " << i;
  }
}

TEST(HuffmanTable, ACodeLongerThanSixteenBitsIsReportedOnce) {
  // Lengths 1..16 leave exactly the all-ones 16-bit code free: the walk reaches depth 17 once.
  HuffmanDecoder d(nullptr, 0);
  std::ostringstream out;
  d.Reports = &out;
  uint8_t lengths[16];
  for (int i = 0; i < 16; ++i) lengths[i] = static_cast<uint8_t>(i + 1);
  // Symbols 0..7 have codes of at most eight bits and sit directly in the table, each first at the
  // entry of its code; symbols 8..15 need the tree.
  d.BuildDecodeTable(16, lengths, 8, d.ShortTable.data());
  EXPECT_EQ(out.str(), "\nBad table (2)\n");
  EXPECT_EQ(d.ShortTable[0], 0);
  EXPECT_EQ(d.ShortTable[128], 1);
  // Entry 254 is 11111110, the 8-bit code of symbol 7.
  EXPECT_EQ(d.ShortTable[254], 7);
  EXPECT_EQ(d.ShortTable[255], 16);  // the first tree node
  // Tree nodes are numbered from the alphabet size 16: node 16+k has symbol 8+k as its left
  // (0-bit) child and the next node as its right, so the nodes form a chain of ones.
  for (uint16_t k = 0; k < 8; ++k) EXPECT_EQ(d.LeftChild[16 + k], 8 + k);
  for (uint16_t k = 0; k < 7; ++k) EXPECT_EQ(d.RightChild[16 + k], 17 + k);
}

TEST(HuffmanTable, AnIncompleteCodeIsReportedAndStaysInsideTheArrays) {
  HuffmanDecoder d(nullptr, 0);
  std::ostringstream out;
  d.Reports = &out;
  d.SymbolLengths.fill(0);
  d.SymbolLengths[65] = 1;
  // A single symbol of length 1 covers only the codes that start with 0, which is half of the 4096
  // entries.
  d.BuildDecodeTable(kSymbolCount, d.SymbolLengths.data(), 12, d.SymbolTable.data());
  EXPECT_NE(out.str().find("\nBad table (2)\n"), std::string::npos);
  EXPECT_NE(out.str().find("\nBad table (3)\n"), std::string::npos);
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(d.SymbolTable[i], 65);
}

TEST(HuffmanSafety, CountsLargerThanTheAlphabetStopTheRun) {
  {
    BitWriter w;
    // A count of 14 is larger than the 13 positions; zero words follow the count.
    w.Put(14, 4).Put(0, 16).Put(0, 16).Put(0, 16);
    Bits b(w.Bytes());
    b.d.ReadShortLengths(13, 4, -1);
    EXPECT_TRUE(b.d.Faulted());
  }
  {
    BitWriter w;
    // A count of 31 is larger than the 19 entries of this table.
    w.Put(31, 5).Put(0, 16).Put(0, 16).Put(0, 16).Put(0, 16).Put(0, 16).Put(0, 16);
    Bits b(w.Bytes());
    b.d.ReadShortLengths(19, 5, 3);
    EXPECT_TRUE(b.d.Faulted());
  }
  {
    BitWriter w;
    // A count of 511 is larger than the symbol alphabet.
    w.Put(511, 9).Put(0, 16);
    Bits b(w.Bytes());
    b.d.ReadSymbolLengths();
    EXPECT_TRUE(b.d.Faulted());
  }
}

TEST(HuffmanSafety, ASymbolOutsideTheAlphabetIsNeverFollowedAsANode) {
  // Single-code tables naming symbol 511 and position 13.
  BitWriter w;
  // Symbol 511 and position 13 both lie outside their alphabets, since positions run only from 0
  // to 12.
  w.Put(0, 9).Put(511, 9).Put(0, 4).Put(13, 4).Put(0, 16);
  Bits b(w.Bytes());
  b.d.ReadSymbolLengths();
  b.d.ReadShortLengths(13, 4, -1);
  EXPECT_FALSE(b.d.Faulted());  // naming them is harmless ...
  b.d.BlockCodesLeft = 1;
  // Decoding sets Faulted instead of following 511 as a tree node.
  b.d.DecodeSymbol();
  EXPECT_TRUE(b.d.Faulted());   // ... using them is not
  // Reloading the bit input clears the fault, so the position decode below is tested on its own.
  b.d.ResetBitInput();
  EXPECT_FALSE(b.d.Faulted());
  b.d.DecodePosition();
  EXPECT_TRUE(b.d.Faulted());
}

}  // namespace
}  // namespace trevlomax
