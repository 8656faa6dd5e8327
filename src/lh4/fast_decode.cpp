#include "lh4/fast_decode.h"

#include <bit>
#include <cstring>

namespace trevlomax {

namespace {

uint64_t LoadBigEndian64(const uint8_t* at) {
#if defined(__GNUC__)
  uint64_t v;
  std::memcpy(&v, at, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
#else
  uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v = v << 8 | at[k];
  return v;
#endif
}

}  // namespace

uint32_t DecodeFast(HuffmanDecoder& bits, DecodeWindow& window, uint32_t produced, uint32_t decodedSize) {
  if (!bits.EntriesReady()) return produced;
  BitRegister reg = bits.TakeBits();
  // Locals, not members: the window's byte stores would otherwise force them back to memory.
  uint64_t buffer = reg.bits;
  unsigned count = reg.count;
  uint32_t pos = reg.pos;
  const uint32_t end = reg.end;
  uint32_t left = bits.BlockCodesLeft;
  const uint8_t* const input = bits.Input();
  const uint16_t* const symbols = bits.SymbolEntries.data();
  const uint32_t* const positions = bits.PositionEntries.data();
  uint8_t* const w = window.w;
  uint32_t r = window.r;

  while (produced < decodedSize && left != 0) {
    // A symbol, a position code and its extra bits take at most 31 bits. Two bytes short of the
    // end the loop stops refilling, so that the bits it leaves end before the end too.
    if (count < 31) {
      if (pos + 10 > end) break;
      buffer |= LoadBigEndian64(input + pos) >> count;
      pos += (63 - count) >> 3;
      count |= 56;
    }
    const uint16_t entry = symbols[buffer >> 52];
    if (entry == kSlowEntry) break;
    const unsigned length = entry >> kSymbolLengthShift;
    const unsigned symbol = entry & ((1u << kSymbolLengthShift) - 1);
    if (symbol < kLiteralCount) {
      buffer <<= length;
      count -= length;
      --left;
      ++produced;
      w[r] = static_cast<uint8_t>(symbol);
      if (++r == kDecodeWindowSize) {
        window.Wrap();
        r = 0;
      }
      continue;
    }
    const uint64_t afterSymbol = buffer << length;
    const uint32_t position = positions[afterSymbol >> 56];
    if (position == kSlowPosition) break;
    const unsigned positionLength = (position >> kPositionLengthShift) & 0xF;
    const unsigned extra = position >> kPositionExtraShift;
    const uint64_t afterCode = afterSymbol << positionLength;
    const uint32_t p = (position & 0xFFF) + static_cast<uint32_t>((afterCode >> (63 - extra)) >> 1);
    if (p + 1 > produced) break;  // before the member's first byte: the exact step stops the run
    buffer = afterCode << extra;
    count -= length + positionLength + extra;
    --left;
    const uint32_t n = symbol - kMatchSymbolBias;
    produced += n;
    window.r = r;
    window.Copy(p + 1, n);
    r = window.r;
  }
  window.r = r;
  bits.BlockCodesLeft = static_cast<uint16_t>(left);
  reg.bits = buffer;
  reg.count = count;
  reg.pos = pos;
  bits.ReturnBits(reg);
  return produced;
}

}  // namespace trevlomax
