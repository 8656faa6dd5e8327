#pragma once
// The Windows SCSI pass-through backend (SPTI): CD/DVD devices opened by path, addressed through
// IOCTL_SCSI_GET_ADDRESS, commands sent with IOCTL_SCSI_PASS_THROUGH_DIRECT, the update's drive
// held with IOCTL_CDROM_EXCLUSIVE_ACCESS.
#include <memory>
#include <string>
#include <vector>

#include "command/spti/spti_device_ops.h"
#include "command/transport.h"

namespace trevlomax {

// The environment variable that replaces \\.\CdRom0 to \\.\CdRom31 with its own paths
// (separated by ';'), such as \\?\unix\dev\sg0 under wine.
inline constexpr const char* kSptiDevicesVariable = "TREVLOMAX_SPTI_DEVICES";

#ifdef _WIN32
// The paths from the environment, reached through Windows.
std::unique_ptr<Transport> MakeSptiTransport();
#endif
std::unique_ptr<Transport> MakeSptiTransport(std::vector<std::string> paths, std::unique_ptr<SptiDeviceOps> ops);

}  // namespace trevlomax
