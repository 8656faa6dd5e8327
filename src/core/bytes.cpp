#include "core/bytes.h"

#include <zlib.h>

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

uint16_t WordSum(const uint8_t* data, uint32_t length) {
  uint32_t sum = 0;
  for (uint32_t at = 0; at + 6 <= length; at += 2) sum += GetBigEndian16(data + at);
  return static_cast<uint16_t>(sum);
}

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc) {
  // crc32_z takes a size_t length: no slicing of long buffers needed.
  return static_cast<uint32_t>(crc32_z(crc, data, length));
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
