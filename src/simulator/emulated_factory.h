#pragma once
// The emulated backend as the application starts it (`--simulate[=FILE]`).
#include <memory>
#include <string>

#include "command/transport.h"
#include "core/system.h"
#include "package/package.h"
#include "simulator/drive_description.h"

namespace trevlomax {

// `file` empty: one drive that matches the carried package at an older revision.
// Otherwise the drives described in the JSON file; its "tool_faults" go to `toolFaults` when
// given. Null with a message in `error` on bad input.
// `carried` must outlive the transport: the default drive views its image slot.
std::unique_ptr<Transport> MakeEmulatedTransport(const std::string& file, const PackageView& carried,
                                                 System& system, std::string& error,
                                                 emulated::ToolFaults* toolFaults = nullptr);

}  // namespace trevlomax
