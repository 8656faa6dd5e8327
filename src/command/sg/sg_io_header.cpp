/*
 * Translates between the backend's SgIoCommand and the kernel's sg_io_hdr. MakeSgIoHeader fills a
 * zeroed header for one SG_IO call, and CompletionFromHeader copies the outcome fields back once
 * the ioctl has returned. The header points at the caller's cdb, sense and data buffers, so they
 * must outlive the call.
 */
#include "command/sg/sg_io_header.h"

#include <cstring>

namespace trevlomax {

static_assert(kSgInfoOkMask == SG_INFO_OK_MASK && kSgInfoOk == SG_INFO_OK);

sg_io_hdr_t MakeSgIoHeader(const SgIoCommand& command, uint8_t* cdb) {
  sg_io_hdr_t h;
  std::memset(&h, 0, sizeof h);
  h.interface_id = 'S';
  switch (command.direction) {
    case Direction::In: h.dxfer_direction = SG_DXFER_FROM_DEV; break;
    case Direction::Out: h.dxfer_direction = SG_DXFER_TO_DEV; break;
    case Direction::None: h.dxfer_direction = SG_DXFER_NONE; break;
  }
  h.cmd_len = 12;
  h.cmdp = cdb;
  h.mx_sb_len = command.senseMax;
  h.sbp = command.sense;
  h.dxfer_len = command.length;
  // With no data, no buffer is handed to the kernel, whatever command.buffer holds.
  h.dxferp = command.length != 0 ? command.buffer : nullptr;
  h.timeout = command.timeoutMs;
  return h;
}

SgCompletion CompletionFromHeader(int ioctlResult, const sg_io_hdr_t& h) {
  SgCompletion c;
  c.ioctlResult = ioctlResult < 0 ? -1 : 0;
  // After a failed ioctl the header is not read, so every status stays 0 and only ioctlResult
  // tells the failure.
  if (ioctlResult < 0) return c;
  c.status = h.status;
  c.hostStatus = h.host_status;
  c.driverStatus = h.driver_status;
  c.info = h.info;
  c.senseWritten = h.sb_len_wr;
  c.resid = h.resid;
  return c;
}

}  // namespace trevlomax
