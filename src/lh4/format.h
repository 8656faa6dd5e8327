#pragma once
// The -lh4- coded stream, as the decoder reads it and the encoder writes it: LZ77 over a
// 4,096-byte window, in static Huffman blocks. A block starts with its size in symbols and
// three code tables (length codes, which code the symbol lengths; literal/length symbols;
// positions), then its symbols, each match's followed by its position code and extra bits.
#include <cstdint>

namespace trevlomax {

inline constexpr uint32_t kDecodeWindowSize = 4096;  // how far back a match may reach
inline constexpr uint32_t kMinMatch = 3;
inline constexpr uint32_t kMaxMatch = 256;

// Symbols below kLiteralCount are literals; a symbol s above them a match of s - kMatchSymbolBias bytes.
inline constexpr uint16_t kLiteralCount = 256;
inline constexpr uint32_t kMatchSymbolBias = kLiteralCount - kMinMatch;
inline constexpr uint16_t kSymbolCount = 510;     // literals 0..255, match lengths 3..256
inline constexpr uint16_t kLengthCodeCount = 19;  // codes of the symbol code lengths
inline constexpr uint16_t kPositionCount = 13;    // position codes 0..12
inline constexpr uint16_t kMaxCodeLength = 16;

// The block header's counts, in bits.
inline constexpr unsigned kBlockSizeBits = 16;
inline constexpr unsigned kLengthCodeCountBits = 5;
inline constexpr unsigned kSymbolCountBits = 9;
inline constexpr unsigned kPositionCountBits = 4;
// After this many length-code lengths, two bits tell how many of the next ones are zero.
inline constexpr int kLengthCodeZerosAfter = 3;
// Runs of zero symbol lengths: length code 1 carries a short run in 4 bits from 3 (3..18),
// length code 2 a long run in 9 bits from 20 (20..531). A run of 19 fits neither.
inline constexpr unsigned kShortZeroRunBits = 4;
inline constexpr uint32_t kShortZeroRunBase = 3;
inline constexpr uint32_t kShortZeroRunMax = kShortZeroRunBase + (1u << kShortZeroRunBits) - 1;
inline constexpr unsigned kLongZeroRunBits = 9;
inline constexpr uint32_t kLongZeroRunBase = 20;

}  // namespace trevlomax
