#pragma once
// Judging one SG_IO completion (the sense bytes it delivered are normalised by NormalizeSense,
// command/sense.h).
// Pure functions over plain values, so they are tested without a kernel device.
#include <cstddef>
#include <cstdint>

#include "command/sense.h"  // NormalizeSense

namespace trevlomax {

// The fields of sg_io_hdr that decide a command's outcome.
struct SgCompletion {
  int ioctlResult = 0;      // 0, or -1 when SG_IO itself failed
  uint8_t status = 0;       // SCSI status byte (0 = GOOD, 2 = CHECK CONDITION)
  uint16_t hostStatus = 0;  // 0 = DID_OK
  uint16_t driverStatus = 0;  // 0 = DRIVER_OK (0x08 = sense delivered)
  uint32_t info = 0;        // bit 0 (SG_INFO_OK_MASK) set: something was not OK
  uint8_t senseWritten = 0; // sb_len_wr
  int32_t resid = 0;        // bytes of dxfer_len not moved
};

inline constexpr uint32_t kSgInfoOkMask = 0x1;
inline constexpr uint32_t kSgInfoOk = 0x0;

// True only when SG_IO ran and the SCSI status, the host status and the driver status are all
// good.
bool SgCompletedGood(const SgCompletion& completion);

}  // namespace trevlomax
