#include "lh4/bit_reader.h"

#include <algorithm>

namespace trevlomax {

void BitReader::ResetBitInput() {
  faulted_ = false;
  BitBuffer = 0;
  PendingByte = 0;
  PendingBits = 0;
  ShiftInBits(16);
}

BitRegister BitReader::TakeBits() const {
  BitRegister reg{};
  reg.bits = uint64_t{BitBuffer} << 48 | uint64_t{PendingByte} << 40;
  reg.count = 16u + PendingBits;
  reg.pos = InputPos;
  reg.end = InputPos < inputSize_ ? InputPos + std::min(InputLeft, inputSize_ - InputPos) : InputPos;
  return reg;
}

// The 16-bit buffer holds the next 16 bits and the pending byte the rest of the byte they end
// in; the register may have read further, and gives those bytes back. Its loop only consumes bits
// while two more input bytes lie before reg.end, so every byte read here is one of the input's.
void BitReader::ReturnBits(const BitRegister& reg) {
  const uint64_t consumed = uint64_t{reg.pos} * 8 - reg.count;  // the stream position, in bits
  const BitRegister taken = TakeBits();
  if (consumed == uint64_t{taken.pos} * 8 - taken.count) return;  // nothing consumed: unchanged
  const uint32_t pos = static_cast<uint32_t>((consumed + 16 + 7) / 8);
  const uint32_t at = static_cast<uint32_t>(consumed / 8);
  const unsigned shift = static_cast<unsigned>(consumed % 8);
  uint32_t next = uint32_t{input_[at]} << 16 | uint32_t{input_[at + 1]} << 8;
  if (shift > 0) next |= input_[at + 2];
  next = (next << shift) & 0xFFFFFF;
  BitBuffer = static_cast<uint16_t>(next >> 8);
  PendingBits = static_cast<uint8_t>(shift == 0 ? 0 : 8 - shift);
  PendingByte = static_cast<uint8_t>(next);
  InputLeft -= pos - InputPos;
  InputPos = pos;
}

}  // namespace trevlomax
