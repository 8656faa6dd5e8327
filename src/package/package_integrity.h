#pragma once
// The integrity field of a package record: a CRC-32 of the image slot and the trailer, kept right
// after the trailer, so that a damaged copy of the tool refuses to send its image.
//
//   record offset  size       content
//   0x000000       6          marker
//   0x000006       0x200000   ImageSlot
//   0x200006       38         PackageTrailer
//   0x20002C       4          IntegrityTag: the bytes 0x54 0x58 0x43 0x31 ("TXC1")
//   0x200030       4          IntegrityCrc: CRC-32 (zlib's crc32, initial value 0) of the
//                             0x200026 bytes from 0x000006 (ImageSlot and PackageTrailer),
//                             big-endian like every number of the package
//   0x200034                  end of the record
//
// A record made before the field existed ends at 0x20002C; what follows it in an executable is
// not the tag, and such a record is refused.
#include <cstdint>
#include <string>

#include "package/package.h"

namespace trevlomax {

inline constexpr uint8_t kIntegrityTag[4] = {'T', 'X', 'C', '1'};

struct IntegrityCheck {
  enum class Status { Intact, Missing, Damaged };
  Status status = Status::Missing;
  uint32_t stored = 0;    // the CRC-32 kept in the record (expected)
  uint32_t computed = 0;  // the CRC-32 of the slot and trailer as they are now (found)
};

// CRC-32 of ImageSlot and PackageTrailer of a record.
uint32_t PackageCrc(const uint8_t* record);
// Writes the tag and the CRC-32 of the record's slot and trailer into its integrity field.
void SealPackage(uint8_t* record);
IntegrityCheck CheckPackageIntegrity(const uint8_t* record);
// What is wrong, for a person: empty when the record is intact.
std::string IntegrityProblem(const IntegrityCheck& check);

}  // namespace trevlomax
