// Placeholder until the decoder lands.
#include "package/member_decoder.h"

namespace trevlomax {
class HuffmanDecoder {};
MemberDecoder::MemberDecoder(const uint8_t* slot)
    : DecodedImage(kDecodedImageSize, 0), slot_(slot), huffman_(new HuffmanDecoder) {}
MemberDecoder::~MemberDecoder() { delete huffman_; }
}  // namespace trevlomax
