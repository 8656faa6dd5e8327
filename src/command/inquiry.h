#pragma once
// The drive's answers the tool reads: the 96-byte INQUIRY answer and vendor page 7, as they lie
// in TransferBuffer after the command.
//
// INQUIRY (0x12), a 96-byte answer; the vendor form is asked for with CONTROL 0xC0.
//
//   offset  size  field
//        0     8  (peripheral type, version, lengths: not read)
//        8     8  VendorId                                      +
//       16    16  ProductId; bytes 20..23 read "SAFE" when a     |  DriveName: 28 bytes,
//                 safe-state model is in its boot state          |  the drive list's text,
//       32     4  Revision; "BOOT" when a drive is in its boot  +   up to a NUL byte
//                 state, else the running version ("1.02")
//       36     6  CompatCode (vendor form only)
//       42    54  (not read)
//
// Vendor page 7 (0xF3 0x0F, sub-command 0x02 reads it, 0x01 writes it), 128 bytes:
//
//   offset  size  field
//        0   122  drive data: written back unchanged
//      122     6  CompatCode
//
// CompatCode: c0 k0 c1 k1 c2 k2, valid when each pair sums to 255; c0 c1 c2 choose the member of
// a compressed package.
#include <cstdint>
#include <cstring>
#include <string>

namespace trevlomax::inquiry {

inline constexpr uint8_t kAnswerLength = 96;
inline constexpr uint8_t kListLength = 36;      // the drive list reads only up to the revision
inline constexpr uint8_t kStandardForm = 0x00;  // CONTROL byte
inline constexpr uint8_t kVendorForm = 0xC0;

inline constexpr uint32_t VendorId = 8;
inline constexpr uint32_t ProductId = 16;
inline constexpr uint32_t SafeMarker = 20;
inline constexpr uint32_t Revision = 32;
inline constexpr uint32_t RevisionSize = 4;
inline constexpr uint32_t CompatCode = 36;
inline constexpr uint32_t DriveName = 8;
inline constexpr uint32_t DriveNameSize = 28;

// The list text of a drive: DriveName, ending early at a NUL byte.
inline std::string DriveNameText(const uint8_t* answer) {
  const char* name = reinterpret_cast<const char*>(answer + DriveName);
  const void* nul = std::memchr(name, 0, DriveNameSize);
  return std::string(name, nul ? static_cast<size_t>(static_cast<const char*>(nul) - name) : DriveNameSize);
}

}  // namespace trevlomax::inquiry

namespace trevlomax::page7 {

inline constexpr uint16_t kNumber = 7;
inline constexpr uint32_t kSize = 128;
inline constexpr uint32_t CompatCode = 122;

}  // namespace trevlomax::page7

namespace trevlomax {
inline constexpr uint32_t kCompatCodeSize = 6;
}  // namespace trevlomax
