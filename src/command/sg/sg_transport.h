#pragma once
// The Linux SCSI generic backend: /dev/sg* nodes, SG_GET_SCSI_ID, SG_IO.
#include <memory>
#include <string>

#include "command/sg/sg_device_ops.h"
#include "command/transport.h"

namespace trevlomax {

std::unique_ptr<Transport> MakeSgTransport();
// `deviceDirectory` holds the sg nodes; `ops` reaches the kernel (the Linux one when null).
std::unique_ptr<Transport> MakeSgTransport(const std::string& deviceDirectory,
                                           std::unique_ptr<SgDeviceOps> ops);

// The one-line reason for a node that cannot be opened.
std::string OpenFailureReason(const std::string& path, int error);

}  // namespace trevlomax
