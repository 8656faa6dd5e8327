#pragma once
// The firmware package record: marker, 2 MiB image slot, 38-byte big-endian trailer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevlomax {

inline constexpr uint32_t kMarkerSize = 6;
inline constexpr uint32_t kSlotSize = 0x200000;
inline constexpr uint32_t kTrailerSize = 38;
// The integrity field follows the trailer (package_integrity.h).
inline constexpr uint32_t kIntegrityOffset = kMarkerSize + kSlotSize + kTrailerSize;
inline constexpr uint32_t kIntegritySize = 8;
inline constexpr uint32_t kRecordSize = kIntegrityOffset + kIntegritySize;
// A record as builds before the integrity field made it.
inline constexpr uint32_t kRecordSizeWithoutIntegrity = kIntegrityOffset;

// The trailer, 38 bytes after the image slot; numbers big-endian:
//
//   offset  size  field
//        0     1  (reserved)
//        1     1  FlashOptions: bit 0 CONTROL 0x80 (family E), bit 1 send the loader
//        2     2  (reserved)
//        4     8  ModelCode, NUL-terminated ("MXA-512")
//       12     5  FirmwareVersion, NUL-terminated ("1.03")
//       17     2  StartOffset
//       19     4  TotalLength
//       23     2  BlockSize
//       25     4  IdentityBlockOffset: the 1024-byte identity block; its CompatCode at +1018
//       29     1  (reserved, 0x42 as pack writes it)
//       30     2  CommandTimeout, seconds
//       32     1  PresetSilent
//       33     1  PresetExitCodeLog
//       34     1  PresetHidden
//       35     3  (reserved)
namespace trailer {
inline constexpr uint32_t FlashOptions = 1;
inline constexpr uint32_t ModelCode = 4;        // 8 bytes, NUL-terminated
inline constexpr uint32_t ModelCodeSize = 8;
inline constexpr uint32_t FirmwareVersion = 12; // 5 bytes, NUL-terminated
inline constexpr uint32_t FirmwareVersionSize = 5;
inline constexpr uint32_t StartOffset = 17;     // 16-bit
inline constexpr uint32_t TotalLength = 19;     // 32-bit
inline constexpr uint32_t BlockSize = 23;       // 16-bit
inline constexpr uint32_t IdentityBlockOffset = 25;  // 32-bit
inline constexpr uint32_t Reserved29 = 29;
inline constexpr uint32_t CommandTimeout = 30;  // 16-bit
inline constexpr uint32_t PresetSilent = 32;
inline constexpr uint32_t PresetExitCodeLog = 33;
inline constexpr uint32_t PresetHidden = 34;
}  // namespace trailer

inline constexpr uint32_t kCompatCodeInIdentityBlock = 1018;
inline constexpr uint8_t CompressedSignature[14] = {'V', 'X', 'N', ' ', 'C', 'Y', 'G',
                                                    '9', '0', '3', ' ', 'H', 'Z', ' '};

// A read-only view of one package record (the carried one, or a test's).
struct PackageView {
  const uint8_t* record = nullptr;  // kRecordSize bytes

  const uint8_t* ImageSlot() const { return record + kMarkerSize; }
  const uint8_t* Trailer() const { return record + kMarkerSize + kSlotSize; }
  uint8_t FlashOptions() const { return Trailer()[trailer::FlashOptions]; }
  // The texts up to their NUL (bounded by the field).
  std::string ModelCode() const;
  std::string FirmwareVersion() const;
  bool PresetSilent() const { return Trailer()[trailer::PresetSilent] != 0; }
  bool PresetExitCodeLog() const { return Trailer()[trailer::PresetExitCodeLog] != 0; }
  bool PresetHidden() const { return Trailer()[trailer::PresetHidden] != 0; }
  // The package's own TotalLength, whatever a transfer later put into TransferParameters.
  uint32_t TotalLength() const;
};

// Native copies of the trailer's numbers; some families overwrite TotalLength and BlockSize.
struct TransferParameters {
  uint32_t StartOffset = 0;
  uint32_t TotalLength = 0;
  uint32_t BlockSize = 0;
  uint32_t IdentityBlockOffset = 0;
  uint32_t CommandTimeout = 0;
};

void ConvertCommandTimeout(const PackageView& package, TransferParameters& params);
void ConvertTransferParameters(const PackageView& package, TransferParameters& params);

// True when the first 14 image bytes equal CompressedSignature.
bool HasCompressedSignature(const uint8_t* image);

// Copies length bytes from source + offset to dest and stores a 0 byte after them.
void CopyFromImage(const uint8_t* source, uint32_t offset, uint32_t length, uint8_t* dest);

// Six bytes c0 k0 c1 k1 c2 k2: valid when each pair sums to 255.
bool IsValidCompatCode(const uint8_t* code);

// The properties the tool relies on; empty when the package is well formed.
std::vector<std::string> ValidatePackage(const PackageView& package);

}  // namespace trevlomax
