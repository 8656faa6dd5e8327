#pragma once
// Small byte helpers every layer shares: big-endian fields, the image's word checksum, CRC-32,
// and numbers written as text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace trevlomax {

// Big-endian unsigned field of `width` bytes (1 to 4).
uint32_t GetBigEndian(const uint8_t* at, int width);
inline uint32_t GetBigEndian16(const uint8_t* at) { return GetBigEndian(at, 2); }
inline uint32_t GetBigEndian24(const uint8_t* at) { return GetBigEndian(at, 3); }
inline uint32_t GetBigEndian32(const uint8_t* at) { return GetBigEndian(at, 4); }

// Stores the low `width` bytes of value, most significant first.
void PutBigEndian(uint8_t* at, int width, uint32_t value);
inline void PutBigEndian16(uint8_t* at, uint32_t value) { PutBigEndian(at, 2, value); }
inline void PutBigEndian24(uint8_t* at, uint32_t value) { PutBigEndian(at, 3, value); }
inline void PutBigEndian32(uint8_t* at, uint32_t value) { PutBigEndian(at, 4, value); }

// The image checksum: the big-endian words at 0, 2, ..., length - 6, summed modulo 65,536.
// An image passes when the sum is 0; the word at length - 6 is the one made to bring it there.
uint16_t WordSum(const uint8_t* data, uint32_t length);

// CRC-32 as zlib, PNG and the trace compute it, continued from `crc` (0 to start).
uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc = 0);

// The value of one hexadecimal digit, or -1.
int HexDigitValue(char c);
// The whole text as digits of `base` (10 or 16, no prefix); none when it is empty, holds another
// character, or exceeds max.
std::optional<uint64_t> ParseDigits(std::string_view digits, int base, uint64_t max);
// Decimal, or hexadecimal after "0x" or "0X"; the whole text, at most max.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t max);

}  // namespace trevlomax
