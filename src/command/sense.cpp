// Sense bytes as a backend delivers them, brought into the fixed format the tool reads.
#include <algorithm>
#include <cstring>

#include "command/sense.h"

namespace trevlomax {

namespace {

constexpr size_t kFixedSize = 18;

// Copies what the descriptors of a descriptor-format sense carry into the fixed-format fields.
void CopyDescriptors(const uint8_t* in, size_t length, uint8_t* out) {
  size_t at = 8;
  while (at + 2 <= length) {
    const uint8_t type = in[at];
    const size_t size = 2u + in[at + 1];
    if (at + size > length) break;
    const uint8_t* d = in + at;
    switch (type) {
      case 0x00:  // information: fits the fixed form only when the upper half is zero
        if (size >= 12 && d[4] == 0 && d[5] == 0 && d[6] == 0 && d[7] == 0) {
          std::memcpy(out + 3, d + 8, 4);
          if (d[2] & 0x80) out[0] |= 0x80;
        }
        break;
      case 0x01:  // command-specific information
        if (size >= 12) std::memcpy(out + 8, d + 8, 4);
        break;
      case 0x02:  // sense-key specific
        if (size >= 7) std::memcpy(out + 15, d + 4, 3);
        break;
      case 0x04:  // stream commands: FILEMARK, EOM, ILI
        if (size >= 4) out[2] |= d[3] & 0xE0;
        break;
      case 0x05:  // block commands: ILI
        if (size >= 4) out[2] |= d[3] & 0x20;
        break;
      default:
        break;
    }
    at += size;
  }
}

}  // namespace

bool NormalizeSense(const uint8_t* in, size_t length, uint8_t* area, size_t areaSize) {
  if (length == 0 || areaSize < kFixedSize) return false;
  std::memset(area, 0, areaSize);
  const uint8_t code = in[0] & 0x7F;
  if (code != 0x72 && code != 0x73) {
    std::memcpy(area, in, std::min(length, areaSize));
    return true;
  }
  area[sense::ResponseCode] = code == 0x72 ? sense::kCurrentFixed : sense::kDeferredFixed;
  area[7] = kFixedSize - 8;  // additional sense length
  if (length > 1) area[sense::KeyByte] = in[1] & sense::kKeyMask;
  if (length > 2) area[sense::Asc] = in[2];
  if (length > 3) area[sense::Ascq] = in[3];
  if (length > 8) CopyDescriptors(in, std::min<size_t>(length, 8u + in[7]), area);
  return true;
}

}  // namespace trevlomax
