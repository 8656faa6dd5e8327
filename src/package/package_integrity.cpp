/*
 * Computes, writes and checks the CRC-32 kept after a package record's trailer. SealPackage stores
 * the tag and then the CRC; CheckPackageIntegrity looks for the tag first and only then compares
 * the stored CRC with a fresh one; IntegrityProblem turns the result into a message.
 */
#include "package/package_integrity.h"

#include <cstdio>
#include <cstring>

#include "core/bytes.h"

namespace trevlomax {

namespace {
// The covered range starts after the marker and ends with the trailer, so neither the marker nor
// the tag and CRC bytes enter the sum.
constexpr uint32_t kCoveredOffset = kMarkerSize;
constexpr uint32_t kCoveredSize = kSlotSize + kTrailerSize;
constexpr uint32_t kTagOffset = kIntegrityOffset;
constexpr uint32_t kCrcOffset = kIntegrityOffset + 4;
}  // namespace

uint32_t PackageCrc(const uint8_t* record) { return Crc32(record + kCoveredOffset, kCoveredSize); }

void SealPackage(uint8_t* record) {
  std::memcpy(record + kTagOffset, kIntegrityTag, sizeof kIntegrityTag);
  const uint32_t crc = PackageCrc(record);
  PutBigEndian32(record + kCrcOffset, crc);
}

IntegrityCheck CheckPackageIntegrity(const uint8_t* record) {
  IntegrityCheck check;
  // Without the tag the result keeps its defaults: Missing, with both CRCs at 0.
  if (std::memcmp(record + kTagOffset, kIntegrityTag, sizeof kIntegrityTag) != 0) return check;
  check.stored = GetBigEndian32(record + kCrcOffset);
  check.computed = PackageCrc(record);
  check.status = check.stored == check.computed ? IntegrityCheck::Status::Intact : IntegrityCheck::Status::Damaged;
  return check;
}

std::string IntegrityProblem(const IntegrityCheck& check) {
  switch (check.status) {
    case IntegrityCheck::Status::Intact: return {};
    case IntegrityCheck::Status::Missing:
      return "the firmware package has no integrity field (it was made by an older trevlomax-pack); "
             "rebuild it with this version's trevlomax-pack create, then embed it again";
    case IntegrityCheck::Status::Damaged: break;
  }
  char text[160];
  std::snprintf(text, sizeof text,
                "the firmware package is damaged: its CRC-32 should be %08x but is %08x", check.stored,
                check.computed);
  return text;
}

}  // namespace trevlomax
