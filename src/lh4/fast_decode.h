#pragma once
// The decoding run's register loop: literals and matches whose codes the lookup entries settle,
// with the bit input in a 64-bit register. It stops before anything else (a block's end, a code
// longer than the table, the last bytes of the input, a match the exact step must refuse) and
// leaves the decoder's state exactly as the exact steps would have, so they take over from there.
#include <cstdint>

#include "lh4/decode_window.h"
#include "lh4/huffman_decoder.h"

namespace trevlomax {

// Decodes from `produced` towards `decodedSize`; returns the new count of bytes produced.
uint32_t DecodeFast(HuffmanDecoder& bits, DecodeWindow& window, uint32_t produced, uint32_t decodedSize);

}  // namespace trevlomax
