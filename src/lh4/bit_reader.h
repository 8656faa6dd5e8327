#pragma once
// The coded stream's bit input, most significant bit first: InputLeft bytes from InputPos of an
// input of inputSize bytes, then zero bits. BitBuffer holds the next 16 bits, PendingByte the
// rest of the byte they end in (PendingBits of it still unread).
//
// Reading past the input or asking for more than 16 bits does not happen in a stream the codec
// writes: it sets Faulted() and reads on safely, so that the caller stops instead of trusting it.
#include <cstdint>

namespace trevlomax {

// The bit input as the register loop (fast_decode.h) holds it: `bits` are the next stream bits,
// most significant first, of which `count` are valid; they end with the byte before `pos`. The
// loop reads eight bytes at a time and only while pos + 8 <= end, so it never reads past the
// coded bytes or the input.
struct BitRegister {
  uint64_t bits;
  unsigned count;
  uint32_t pos;
  uint32_t end;
};

class BitReader {
 public:
  // `input` holds `inputSize` bytes; InputPos indexes it.
  BitReader(const uint8_t* input, uint32_t inputSize) : input_(input), inputSize_(inputSize) {}

  void ResetBitInput();
  void ShiftInBits(unsigned n);
  uint16_t ReadBits(unsigned n);

  // True once this run met something it cannot decode safely (cleared by ResetBitInput).
  bool Faulted() const { return faulted_; }

  const uint8_t* Input() const { return input_; }
  // The bit input moved into a register and back; the two states read the same stream.
  BitRegister TakeBits() const;
  void ReturnBits(const BitRegister& reg);

  uint16_t BitBuffer = 0;
  uint8_t PendingByte = 0;
  uint8_t PendingBits = 0;
  uint32_t InputPos = 0;
  uint32_t InputLeft = 0;

 protected:
  bool faulted_ = false;

 private:
  const uint8_t* input_;
  uint32_t inputSize_;
};

// Inline: the decoder's exact steps call these for every code they read.
inline void BitReader::ShiftInBits(unsigned n) {
  if (n > 16) {
    // Only a code length above 16 asks for this: the stream is bad, its bits no longer matter.
    faulted_ = true;
    n = 16;
  }
  while (n > PendingBits) {
    n -= PendingBits;
    BitBuffer = static_cast<uint16_t>((BitBuffer << PendingBits) + (PendingByte >> (8 - PendingBits)));
    if (InputLeft > 0) {
      if (InputPos < inputSize_) {
        --InputLeft;
        PendingByte = input_[InputPos++];
      } else {
        // The coded data claims bytes past the end of the input.
        faulted_ = true;
        PendingByte = 0;
      }
    } else {
      PendingByte = 0;  // past the coded bytes the stream is zero bits
    }
    PendingBits = 8;
  }
  PendingBits = static_cast<uint8_t>(PendingBits - n);
  BitBuffer = static_cast<uint16_t>((BitBuffer << n) + (PendingByte >> (8 - n)));
  PendingByte = static_cast<uint8_t>(PendingByte << n);
}

inline uint16_t BitReader::ReadBits(unsigned n) {
  const uint16_t value = n == 0 ? 0 : static_cast<uint16_t>(BitBuffer >> (16 - n));
  ShiftInBits(n);
  return value;
}

}  // namespace trevlomax
