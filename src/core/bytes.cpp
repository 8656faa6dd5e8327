#include "core/bytes.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace trevlomax {

uint32_t GetBigEndian(const uint8_t* at, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | at[i];
  return value;
}

void PutBigEndian(uint8_t* at, int width, uint32_t value) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

namespace {
constexpr size_t kZeroRunChunk = 4096;
constexpr size_t kLongestZeroRun = size_t{1} << 30;  // z_off_t is 32 bits on Windows

// Compared with a zero chunk by the C library's memcmp: wide loads in every build.
bool AllZero(const uint8_t* data) {
  static constexpr uint8_t kZeroChunk[kZeroRunChunk] = {};
  return std::memcmp(data, kZeroChunk, kZeroRunChunk) == 0;
}

// Adds the high and the low bytes of `words` big-endian words to high and low, eight bytes per
// load (the sanitizers keep a byte loop from vectorizing): a lane of 16 bits takes one byte per
// step and is emptied before it can carry.
void AddWordBytes(const uint8_t* data, size_t words, uint64_t& high, uint64_t& low) {
  static_assert(std::endian::native == std::endian::little, "the lanes assume little-endian loads");
  constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;  // bytes 0, 2, 4, 6 of the load
  size_t i = 0;
  while (words - i >= 4) {
    uint64_t lanesHigh = 0, lanesLow = 0;
    for (size_t steps = std::min<size_t>((words - i) / 4, 256); steps > 0; --steps, i += 4) {
      uint64_t w;
      std::memcpy(&w, data + 2 * i, sizeof w);
      lanesHigh += w & kEvenBytes;
      lanesLow += (w >> 8) & kEvenBytes;
    }
    for (int lane = 0; lane < 4; ++lane) {
      high += (lanesHigh >> (16 * lane)) & 0xFFFF;
      low += (lanesLow >> (16 * lane)) & 0xFFFF;
    }
  }
  for (; i < words; ++i) {
    high += data[2 * i];
    low += data[2 * i + 1];
  }
}

// The CRC continued over `count` zero bytes without reading them: the register, multiplied by
// x^(8 count) modulo the polynomial (zlib's combine operator), with zlib's pre- and
// post-inversion around it.
uint32_t Crc32OverZeros(uint32_t crc, size_t count) {
  const uLong op = crc32_combine_gen(static_cast<z_off_t>(count));
  return static_cast<uint32_t>(crc32_combine_op(~crc & 0xFFFFFFFFu, 0xFFFFFFFFu, op));
}
}  // namespace

uint16_t WordSum(const uint8_t* data, uint32_t length) {
  // High and low bytes summed apart: 256 * high + low is the same sum modulo 65,536. Zero chunks
  // add nothing and are passed over: an image is mostly zero past its data.
  if (length < 6) return 0;
  const size_t words = (size_t{length} - 6) / 2 + 1;
  constexpr size_t kChunkWords = kZeroRunChunk / 2;
  uint64_t high = 0, low = 0;
  for (size_t i = 0; i < words; i += kChunkWords) {
    const size_t n = std::min(kChunkWords, words - i);
    if (n == kChunkWords && AllZero(data + 2 * i)) continue;
    AddWordBytes(data + 2 * i, n, high, low);
  }
  return static_cast<uint16_t>((high << 8) + low);
}

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc) {
  // A package's 2 MiB image slot is mostly zero; the check at every start (and every package
  // the pack tool reads) takes runs of zero chunks in one step instead of byte by byte.
  size_t at = 0;
  while (at < length) {
    size_t zeros = 0;
    while (zeros < kLongestZeroRun && length - at - zeros >= kZeroRunChunk &&
           AllZero(data + at + zeros))
      zeros += kZeroRunChunk;
    if (zeros > 0) {
      crc = Crc32OverZeros(crc, zeros);
      at += zeros;
      continue;
    }
    const size_t n = std::min(kZeroRunChunk, length - at);
    crc = static_cast<uint32_t>(crc32_z(crc, data + at, n));
    at += n;
  }
  return crc;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint64_t> ParseDigits(std::string_view digits, int base, uint64_t max) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    // value * base + digit > max, asked without overflowing.
    if (value > (max - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value;
}

std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t max) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return ParseDigits(text.substr(2), 16, max);
  return ParseDigits(text, 10, max);
}

}  // namespace trevlomax
