#pragma once
// The encoder's bit output, most significant bit first (what the bit reader takes in), and a
// counter with the same Put, so that one header writer both writes a block and sizes it.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace trevlomax {

// Codes go into a 64-bit accumulator, most significant bit first, and leave it four bytes at a time.
class BitSink {
 public:
  explicit BitSink(size_t expected = 0) { out_.reserve(expected); }
  void Put(uint32_t value, unsigned bits) {  // bits <= 16
    acc_ = acc_ << bits | (value & ((1u << bits) - 1));
    n_ += bits;
    if (n_ >= 32) {
      n_ -= 32;
      const uint32_t word = static_cast<uint32_t>(acc_ >> n_);
      const uint8_t bytes[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
      out_.insert(out_.end(), bytes, bytes + 4);
    }
  }
  std::vector<uint8_t> Finish() {
    while (n_ >= 8) {
      n_ -= 8;
      out_.push_back(static_cast<uint8_t>(acc_ >> n_));
    }
    if (n_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - n_)));
    n_ = 0;
    acc_ = 0;
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  uint64_t acc_ = 0;
  unsigned n_ = 0;
};

// Counts the bits a block would take, to compare block sizes.
class BitCounter {
 public:
  void Put(uint32_t, unsigned bits) { bits_ += bits; }
  uint64_t Bits() const { return bits_; }

 private:
  uint64_t bits_ = 0;
};

}  // namespace trevlomax
