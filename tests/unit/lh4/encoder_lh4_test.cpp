// Our -lh4- encoder: round trips through the member decoder, the exact single-code form, and
// acceptance by independent decoders (lhasa, 7z) after wrapping as a level-0 archive.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "lh4/encoder.h"
#include "lh4/huffman_decoder.h"
#include "package/member_decoder.h"
#include "support/firmware_like.h"
#ifndef _WIN32
#include "support/run_process.h"
#endif
#include "support/decoder_support.h"

namespace trevlomax {
namespace {

using testing::BitWriter;

// Seeded mt19937, so each seed always gives the same bytes and a failing case can be rerun; each
// byte is the low 8 bits of one 32-bit draw, so the data has almost no matches and tests the
// literal path.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(gen());
  return v;
}

// Twelve short words drawn with a fixed seed and joined until at least n characters, then cut to
// exactly n; the repeated words give many short and long matches.
std::vector<uint8_t> Text(size_t n) {
  const std::string words[] = {"drive ", "firmware ", "update ", "the ", "of ", "buffer ", "write ",
                               "command ", "status\n", "version ", "image ", "member "};
  std::mt19937 gen(7);
  std::string s;
  while (s.size() < n) s += words[gen() % 12];
  return std::vector<uint8_t>(s.begin(), s.begin() + static_cast<long>(n));
}

using testing::FirmwareLike;

// Decodes `coded` as a member of `size` bytes; fails the test unless it gives back `plain`.
void ExpectRoundTrip(const std::vector<uint8_t>& plain, const std::string& what) {
  const auto coded = EncodeLh4(plain.data(), plain.size());
  testing::MemberRecipe m;
  m.decodedSize = static_cast<uint32_t>(plain.size());
  m.coded = coded;
  // The coded stream plus the member header has to fit in one slot, or MakeSlot could not hold the
  // member; this also bounds how badly the encoder may expand random input.
  ASSERT_LE(coded.size() + kMemberHeaderSize, kSlotSize) << what;
  auto slot = testing::MakeSlot({m});
  MemberDecoder d(slot.data());
  std::ostringstream out, err;
  d.SetStreams(&out, &err);
  // The 0xEE fill is what the check after the decode compares against: a byte past the plain size
  // that is no longer 0xEE was written by the decoder.
  d.DecodedImage.assign(kDecodedImageSize, 0xEE);
  // The member's three-byte code is what SearchMember looks for, so it must be copied in before
  // the search.
  std::copy(m.code, m.code + 3, d.WantedCode);
  ASSERT_TRUE(SearchMember(d, kSlotSize)) << what;
  ASSERT_EQ(d.DecodeMember(), DecodeOutcome::Complete) << what;
  EXPECT_EQ(out.str(), "") << what;  // no table reports
  EXPECT_EQ(d.Huffman().BlockCodesLeft, 0) << what << ": the last block must end with the member";
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), d.DecodedImage.begin())) << what;
  if (plain.size() < kDecodedImageSize) {
    EXPECT_EQ(d.DecodedImage[plain.size()], 0xEE) << what << ": nothing written past DecodedSize";
  }
}

TEST(Lh4Encoder, RoundTripsThroughTheMemberDecoder) {
  struct Case {
    std::string what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"zeros 70000", std::vector<uint8_t>(70000, 0)},
      {"random 100000", RandomBytes(100000, 1)},
      {"text 200000", Text(200000)},
      {"firmware-like 300000", FirmwareLike(300000)},
      {"4095", FirmwareLike(4095)},
      {"4096", FirmwareLike(4096)},
      {"4097", FirmwareLike(4097)},
      {"2 MiB firmware-like", FirmwareLike(kDecodedImageSize)},
      {"2 MiB zeros", std::vector<uint8_t>(kDecodedImageSize, 0)},
  };
  // Skewed literal frequencies (Fibonacci-like) whose optimal Huffman code is deeper than 16 bits.
  std::vector<uint8_t> skewed;
  // Symbol s (byte value s*7, so 26 distinct values up to 175) is repeated a times, with a running
  // 1, 1, 2, 3, 5, 8, and so on. The sum of the first 25 counts is 196,417 and all 26 give
  // 317,810, so the loop ends after the last symbol with 317,810 bytes. Fibonacci weights build a
  // Huffman tree 25 levels deep, which the encoder has to limit to 16 bits.
  uint64_t a = 1, b = 1;
  for (int s = 0; s < 26; ++s) {
    for (uint64_t k = 0; k < a; ++k) skewed.push_back(static_cast<uint8_t>(s * 7));
    const uint64_t c = a + b;
    a = b;
    b = c;
    if (skewed.size() > 300000) break;
  }
  // Shuffling with a fixed seed breaks up the runs, so the bytes mostly go out as literals with
  // the skewed frequencies rather than as matches.
  std::shuffle(skewed.begin(), skewed.end(), std::mt19937(3));
  cases.push_back({"skewed literal frequencies", skewed});
  for (const auto& c : cases) ExpectRoundTrip(c.data, c.what);
}

TEST(Lh4Encoder, OneSymbolAlphabetsUseTheSingleCodeForm) {
  // One byte: block of 1, length codes "count 0, code 0", symbols "count 0, the byte",
  // positions "count 0, code 0"; nothing else.
  BitWriter w;
  // The fields are written at the widths the decoder reads: a 16-bit block size, then count and
  // code fields of 5, 5, 9, 9, 4 and 4 bits. The encoder's output must match these bits byte for
  // byte.
  w.Put(1, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put(0xC3, 9).Put(0, 4).Put(0, 4);
  const uint8_t one[] = {0xC3};
  EXPECT_EQ(EncodeLh4(one, 1), w.Bytes());
  // Empty input gives an empty stream, without even a block header.
  EXPECT_TRUE(EncodeLh4(nullptr, 0).empty());
}

TEST(Lh4Encoder, CompressesAboutAsWellAsTheReferenceEncoder) {
  // jLHA's streams of the same inputs; a loose bound here, the benchmark reports the ratio.
  for (const char* n : {"text", "mixed", "runs", "multiblock", "zeros"}) {
    const std::string base = testing::LzhFixture(std::string("jlha_generated/") + n + ".bin");
    const auto plain = testing::ReadBytes(base);
    const auto theirs = testing::ReadBytes(base + ".lh4");
    const auto ours = EncodeLh4(plain.data(), plain.size());
    // Integer arithmetic, rounding down: for a 1,000-byte jLHA stream ours may be at most
    // 1000*105/100 + 8 = 1,058 bytes.
    EXPECT_LE(ours.size(), theirs.size() * 105 / 100 + 8) << n;
  }
}

// --- independent decoders -------------------------------------------------------------------

uint16_t Crc16(const std::vector<uint8_t>& data) {
  // Reflected CRC-16 with the polynomial 0xA001, an initial value of 0 and no final xor. Each byte
  // is xored into the low end, then shifted out one bit at a time.
  uint16_t crc = 0;
  for (uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// A level-0 LZH archive holding one -lh4- member.
[[maybe_unused]] std::vector<uint8_t> Level0Archive(const std::string& name, const std::vector<uint8_t>& plain,
                                   const std::vector<uint8_t>& coded) {
  // hs counts the header from byte 2 on: method 5, packed size 4, original size 4, time 4,
  // attribute 1, level 1, name length 1, the name, and the CRC 2. That is 22 plus the name. It is
  // one byte wide, so names must stay at 233 bytes or fewer.
  const uint8_t hs = static_cast<uint8_t>(22 + name.size());
  std::vector<uint8_t> a(2 + hs, 0);
  a[0] = hs;
  const char method[] = "-lh4-";
  std::copy(method, method + 5, a.begin() + 2);
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) a[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  le32(7, static_cast<uint32_t>(coded.size()));
  le32(11, static_cast<uint32_t>(plain.size()));
  le32(15, 0x5A2C6000);  // a DOS date and time
  // Byte 19 is the DOS attribute, 0x20 being the archive bit, and byte 20 is the header level, 0
  // here.
  a[19] = 0x20;
  a[20] = 0;
  a[21] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), a.begin() + 22);
  const uint16_t crc = Crc16(plain);
  // The CRC of the plain data is stored low byte first, right after the name.
  a[22 + name.size()] = static_cast<uint8_t>(crc);
  a[23 + name.size()] = static_cast<uint8_t>(crc >> 8);
  unsigned sum = 0;
  // The header checksum is the low 8 bits of the sum of the bytes from 2 up to the header's end;
  // byte 0 and the checksum byte itself are left out.
  for (size_t i = 2; i < 2u + hs; ++i) sum += a[i];
  a[1] = static_cast<uint8_t>(sum);
  // The coded stream follows the header directly, and its length is the packed size written at
  // byte 7.
  a.insert(a.end(), coded.begin(), coded.end());
  return a;
}

TEST(Lh4Encoder, Crc16IsTheArcVariant) {
  const std::string s = "123456789";
  // "123456789" is the usual check input; 0xBB3D is its value for this CRC variant.
  EXPECT_EQ(Crc16(std::vector<uint8_t>(s.begin(), s.end())), 0xBB3D);
}

#ifndef _WIN32  // the reference archivers are Linux programs
// Uses the shell's command -v, which exits with 0 only when the name resolves to a program.
bool HaveTool(const std::string& name) { return testing::RunCommand("command -v " + name + " >/dev/null 2>&1").status == 0; }

TEST(Lh4Encoder, IndependentDecodersAcceptOurStreams) {
  const bool lhasa = HaveTool("lhasa"), sevenZip = HaveTool("7z");
  // The test skips only when both tools are absent; each tool that is present is checked on its
  // own.
  if (!lhasa && !sevenZip) GTEST_SKIP() << "neither lhasa nor 7z is installed";
  const auto dir = testing::FreshDir("encoder_independent");
  const std::pair<const char*, std::vector<uint8_t>> inputs[] = {
      {"one.bin", {0x42}},
      {"zeros.bin", std::vector<uint8_t>(70000, 0)},
      {"random.bin", RandomBytes(50000, 2)},
      {"text.txt", Text(150000)},
      {"firmware.bin", FirmwareLike(600000)},
  };
  for (const auto& [name, plain] : inputs) {
    const auto archive = Level0Archive(name, plain, EncodeLh4(plain.data(), plain.size()));
    const auto path = dir / (std::string(name) + ".lzh");
    // The temporary ofstream is closed at the end of this statement, so the whole archive is on
    // disk before any tool reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), archive.size());
    if (lhasa) {
      // Output is merged into r.out with 2>&1, so the search for "CRC error" sees lhasa's messages
      // wherever they are printed.
      const auto r = testing::RunCommand("cd " + testing::Quote(dir) + " && lhasa t " + testing::Quote(path) + " 2>&1");
      EXPECT_EQ(r.status, 0) << name << ": " << r.out;
      EXPECT_EQ(r.out.find("CRC error"), std::string::npos) << name << ": " << r.out;
      // lhasa pq prints the member's contents to stdout, and this is compared byte for byte with
      // the input, not just by CRC.
      const auto p = testing::RunCommand("lhasa pq " + testing::Quote(path));
      EXPECT_TRUE(p.out.size() == plain.size() && std::memcmp(plain.data(), p.out.data(), plain.size()) == 0)
          << name << ": lhasa printed " << p.out.size() << " bytes";
    }
    if (sevenZip) {
      const auto r = testing::RunCommand("7z t " + testing::Quote(path) + " 2>&1");
      EXPECT_EQ(r.status, 0) << name << ": " << r.out;
      EXPECT_NE(r.out.find("Everything is Ok"), std::string::npos) << name << ": " << r.out;
    }
  }
}
#endif

}  // namespace
}  // namespace trevlomax
