// The two checksums over long buffers: the image's word sum and the package's CRC-32, which takes
// runs of zero bytes without reading them. zlib's own byte-by-byte CRC is the reference.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/bytes.h"

namespace trevlomax {
namespace {

uint32_t ZlibCrc(const std::vector<uint8_t>& data, uint32_t crc = 0) {
  static const uint8_t none = 0;  // zlib answers 0 for a null buffer, whatever crc it continues
  return static_cast<uint32_t>(crc32_z(crc, data.empty() ? &none : data.data(), data.size()));
}

// Big-endian words at 0, 2, ..., length - 6, summed modulo 65,536.
uint16_t WordSumByDefinition(const std::vector<uint8_t>& data, uint32_t length) {
  uint16_t sum = 0;
  for (uint32_t at = 0; at + 6 <= length; at += 2) sum = static_cast<uint16_t>(sum + (data[at] << 8 | data[at + 1]));
  return sum;
}

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  for (uint8_t& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

TEST(Crc32, EqualsTheByteByByteCrcWhateverTheZeroRuns) {
  struct Case {
    const char* name;
    size_t size;
    std::vector<size_t> setBytes;  // positions of a non-zero byte in an otherwise zero buffer
  };
  const size_t slot = 2 * 1024 * 1024;
  const std::vector<Case> cases = {
      {"all zero, 2 MiB", slot, {}},
      {"first byte", slot, {0}},
      {"last byte of the first chunk", slot, {4095}},
      {"first byte of the second chunk", slot, {4096}},
      {"middle", slot, {slot / 2 + 17}},
      {"last byte", slot, {slot - 1}},
      {"a zero tail shorter than a chunk", 3 * 4096 + 5, {0}},
      {"shorter than a chunk", 4095, {}},
      {"exactly a chunk", 4096, {}},
      {"a chunk and one", 4097, {4096}},
      {"empty", 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data(c.size, 0);
    for (const size_t at : c.setBytes) data[at] = 0xA5;
    EXPECT_EQ(Crc32(data.data(), data.size()), ZlibCrc(data)) << c.name;
    EXPECT_EQ(Crc32(data.data(), data.size(), 0xDEADBEEFu), ZlibCrc(data, 0xDEADBEEFu)) << c.name << ", continued";
  }
}

TEST(Crc32, NoiseAndZeroRunsMixedAndContinuedAcrossCalls) {
  std::vector<uint8_t> data = Noise(1024 * 1024, 7);
  std::fill(data.begin() + 10000, data.begin() + 300000, 0);    // runs that start and end inside chunks
  std::fill(data.begin() + 512 * 1024, data.end() - 3, 0);
  EXPECT_EQ(Crc32(data.data(), data.size()), ZlibCrc(data));
  const size_t split = 123457;
  EXPECT_EQ(Crc32(data.data() + split, data.size() - split, Crc32(data.data(), split)), ZlibCrc(data));
}

TEST(WordSum, SumsTheBigEndianWordsUpToSixBytesBeforeTheEnd) {
  const std::vector<uint8_t> known = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  EXPECT_EQ(WordSum(known.data(), 8), 0x1234 + 0x5678);  // the words at 0 and 2
  EXPECT_EQ(WordSum(known.data(), 7), 0x1234);            // odd: the last whole word is at 0
  EXPECT_EQ(WordSum(known.data(), 6), 0x1234);
  EXPECT_EQ(WordSum(known.data(), 5), 0);

  const std::vector<uint8_t> ones(2 * 1024 * 1024, 0xFF);  // a million 0xFFFF words: the sum wraps
  const std::vector<uint8_t> noise = Noise(2 * 1024 * 1024, 3);
  std::vector<uint8_t> sparse(2 * 1024 * 1024, 0);  // zero chunks with bytes at their edges
  for (const size_t at : {size_t{0}, size_t{4095}, size_t{4096}, size_t{0x100001}, sparse.size() - 7})
    sparse[at] = 0xC3;
  for (const uint32_t length : {2u * 1024 * 1024, 0x1A0000u, 0x100000u + 1, 0x7FFFu, 4097u, 6u}) {
    EXPECT_EQ(WordSum(ones.data(), length), WordSumByDefinition(ones, length)) << length;
    EXPECT_EQ(WordSum(noise.data(), length), WordSumByDefinition(noise, length)) << length;
    EXPECT_EQ(WordSum(sparse.data(), length), WordSumByDefinition(sparse, length)) << length;
  }
}

}  // namespace
}  // namespace trevlomax
