#pragma once
// Judging one SG_IO completion, and normalising the sense bytes it delivered.
// Pure functions over plain values, so they are tested without a kernel device.
#include <cstddef>
#include <cstdint>

namespace trevlomax {

// The fields of sg_io_hdr that decide a command's outcome.
struct SgCompletion {
  int ioctlResult = 0;      // 0, or -1 when SG_IO itself failed
  uint8_t status = 0;       // SCSI status byte (0 = GOOD, 2 = CHECK CONDITION)
  uint16_t hostStatus = 0;  // 0 = DID_OK
  uint16_t driverStatus = 0;  // 0 = DRIVER_OK (0x08 = sense delivered)
  uint32_t info = 0;        // bit 0 (SG_INFO_OK_MASK) set: something was not OK
  uint8_t senseWritten = 0; // sb_len_wr
};

inline constexpr uint32_t kSgInfoOkMask = 0x1;
inline constexpr uint32_t kSgInfoOk = 0x0;

// True only when SG_IO ran and the SCSI status, the host status and the driver status are all
// good.
bool SgCompletedGood(const SgCompletion& completion);

// Writes `length` delivered sense bytes into `area` (areaSize bytes, at least 18) in fixed
// format, zero-filling the rest. Descriptor format (0x72 current, 0x73 deferred) becomes fixed
// format (0x70, 0x71) with the key at byte 2, ASC at 12 and ASCQ at 13, since that is where the
// tool reads them. Other formats are copied as they are. False when nothing was delivered.
bool NormalizeSense(const uint8_t* delivered, size_t length, uint8_t* area, size_t areaSize);

}  // namespace trevlomax
