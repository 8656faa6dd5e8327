#pragma once
// A member of a compressed image: a 48-byte header, then CompressedSize bytes of coded data.
// Members stand back to back from the start of the image slot.
//
//   offset  size  field
//        0    14  signature "VXN CYG903 HZ " (CompressedSignature)
//       14     6  Code: c0 k0 c1 k1 c2 k2, each k the complement of its c; c0 c1 c2 are the
//                 drive code the member is for
//       20     4  DecodedSize, big-endian
//       24     2  (not read)
//       26     4  CompressedSize, big-endian: the coded bytes after the header
//       30     2  (not read)
//       32    16  version area: the last byte 0xA3 in it marks the version; the version's two
//                 digits stand 3 and 4 bytes after the marker, each complemented. Without a
//                 marker the digits are read at 34 and 35 (bytes past the slot read as 0).
#include <cstdint>

namespace trevlomax::member_header {

inline constexpr uint32_t kSize = 48;
inline constexpr uint32_t Code = 14;
inline constexpr uint32_t DecodedSize = 20;
inline constexpr uint32_t CompressedSize = 26;
inline constexpr uint32_t VersionArea = 32;
inline constexpr uint32_t VersionAreaSize = 16;
inline constexpr uint8_t kVersionMarker = 0xA3;
// Where a writer puts the marker; the reader takes the last one in the area.
inline constexpr uint32_t kDefaultMarkerAt = 40;

// A standard header: signature, code with complements, sizes, marker at kDefaultMarkerAt
// followed by the version digits ("1.03": '0' and '3').
void Write(uint8_t* header, const uint8_t code[3], uint32_t decodedSize, uint32_t compressedSize,
           const char digits[2]);

}  // namespace trevlomax::member_header
