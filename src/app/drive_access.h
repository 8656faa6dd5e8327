#pragma once
// The real drives: their transport, and the cause when none can be reached. Linux:
// drive_access_linux.cpp (SG_IO); Windows: win32/drive_access.cpp (SCSI pass-through).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "command/transport.h"
#include "core/write_phase.h"

namespace trevlomax {

std::unique_ptr<Transport> MakeDeviceTransport();
// Why no drive could be reached, for the "no drive" record; empty function when not known.
std::function<std::string()> NoDriveCauseFinder();
// The kernel's media polling of the real drives, held off while each is updated, recorded in
// `lockDir`; null where there is none to hold off.
std::unique_ptr<MediaPolling> MakeDeviceMediaPolling(const std::filesystem::path& lockDir);
// Puts back the media polling a killed run left off (its record in `lockDir`); call with the
// single-instance lock held. False, with a one-line reason, when it could not be done.
bool RestoreLeftDeviceMediaPolling(const std::filesystem::path& lockDir, std::string& reason);

}  // namespace trevlomax
