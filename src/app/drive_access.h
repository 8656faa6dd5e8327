#pragma once
// The real drives: their transport, and the cause when none can be reached. Linux:
// drive_access_linux.cpp (SG_IO); Windows: win32/drive_access.cpp (SCSI pass-through).
#include <functional>
#include <memory>
#include <string>

#include "command/transport.h"

namespace trevlomax {

std::unique_ptr<Transport> MakeDeviceTransport();
// Why no drive could be reached, for the "no drive" record; empty function when not known.
std::function<std::string()> NoDriveCauseFinder();

}  // namespace trevlomax
