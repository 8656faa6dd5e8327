#pragma once
// Fixed-format sense data (response code 0x70 or 0x71), as the transport delivers it:
//
//   offset  size  field
//        0     1  response code 0x70 (current) or 0x71 (deferred); bit 7: the information
//                 field is valid
//        2     1  bits 0..3 sense key; bits 5..7 ILI, EOM, FILEMARK
//        7     1  additional length
//       12     1  ASC  (additional sense code)
//       13     1  ASCQ (its qualifier)
//   18 bytes hold every field the tool reads.
#include <cstddef>
#include <cstdint>

namespace trevlomax {

namespace sense {
inline constexpr uint32_t ResponseCode = 0;
inline constexpr uint32_t KeyByte = 2;
inline constexpr uint32_t Asc = 12;
inline constexpr uint32_t Ascq = 13;
inline constexpr uint8_t kCurrentFixed = 0x70;
inline constexpr uint8_t kDeferredFixed = 0x71;
inline constexpr uint8_t kKeyMask = 0x0F;
}  // namespace sense

// A read-only view of fixed-format sense bytes (at least 14).
class FixedSense {
 public:
  explicit FixedSense(const uint8_t* bytes) : bytes_(bytes) {}
  uint8_t Key() const { return bytes_[sense::KeyByte] & sense::kKeyMask; }
  uint8_t Asc() const { return bytes_[sense::Asc]; }
  uint8_t Ascq() const { return bytes_[sense::Ascq]; }
  // Byte 2 whole, with the ILI/EOM/FILEMARK bits beside the key.
  uint8_t KeyByte() const { return bytes_[sense::KeyByte]; }

 private:
  const uint8_t* bytes_;
};

// Writes `length` delivered sense bytes into `area` (areaSize bytes, at least 18) in fixed
// format, zero-filling the rest. Descriptor format (0x72 current, 0x73 deferred) becomes fixed
// format (0x70, 0x71) with the key at byte 2, ASC at 12 and ASCQ at 13, since that is where the
// tool reads them. Other formats are copied as they are. False when nothing was delivered.
bool NormalizeSense(const uint8_t* delivered, size_t length, uint8_t* area, size_t areaSize);

}  // namespace trevlomax
