#pragma once
// The kernel's sg_io_hdr, filled for one command and read back after SG_IO.
#include <scsi/sg.h>

#include "command/sg/sg_device_ops.h"

namespace trevlomax {

sg_io_hdr_t MakeSgIoHeader(const SgIoCommand& command, uint8_t* cdb);
SgCompletion CompletionFromHeader(int ioctlResult, const sg_io_hdr_t& header);

}  // namespace trevlomax
