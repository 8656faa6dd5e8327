/*
 * Fills one 48-byte member header in the layout that ReadMemberHeader reads back.
 */
#include "package/member_header.h"

#include <cstring>

#include "core/bytes.h"
#include "package/package.h"

namespace trevlomax::member_header {

void Write(uint8_t* header, const uint8_t code[3], uint32_t decodedSize, uint32_t compressedSize,
           const char digits[2]) {
  // Zeroing first leaves the unread fields and the rest of the version area at 0.
  std::memset(header, 0, kSize);
  std::memcpy(header, CompressedSignature, sizeof CompressedSignature);
  for (int i = 0; i < 3; ++i) {
    header[Code + 2 * i] = code[i];
    // Each complement pairs with its code byte to sum to 255, e.g. 0x12 with 0xED.
    header[Code + 2 * i + 1] = static_cast<uint8_t>(~code[i]);
  }
  PutBigEndian32(header + DecodedSize, decodedSize);
  PutBigEndian32(header + CompressedSize, compressedSize);
  header[kDefaultMarkerAt] = kVersionMarker;
  header[kDefaultMarkerAt + 3] = static_cast<uint8_t>(~digits[0]);
  header[kDefaultMarkerAt + 4] = static_cast<uint8_t>(~digits[1]);
}

}  // namespace trevlomax::member_header
