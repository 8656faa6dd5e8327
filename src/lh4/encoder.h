#pragma once
// Our -lh4- encoder: LZ77 over a 4,096-byte window (hash chains, lazy matching, lengths 3..256)
// and static Huffman blocks whose three code tables are written exactly as the decoder
// (huffman_decoder.h) reads them. The output is a raw coded stream: what a member holds after
// its 48-byte header.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trevlomax {

struct Lh4Options {
  uint32_t maxChain = 2048;         // hash-chain candidates tried per position
  uint32_t blockSymbols = 65535;    // largest block, in literal/length symbols (at most 65,535)
  bool adaptiveBlocks = true;       // halve blocks (down to 1/32) where that takes fewer bits
  bool lazy = true;                 // prefer a longer match starting one byte later
};

std::vector<uint8_t> EncodeLh4(const uint8_t* data, size_t size, const Lh4Options& options = {});

}  // namespace trevlomax
