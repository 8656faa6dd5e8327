#pragma once
// --list: the drives, whether the carried firmware fits each and what an update would do,
// as text or JSON; only reading commands are sent.
#include <ostream>
#include <string>

#include "command/transport.h"
#include "core/system.h"
#include "package/package.h"

namespace trevlomax {

// Exit code of --list when the firmware fits none of the drives.
inline constexpr int kExitNothingFits = 4;

// Prints the listing; returns 0 when the firmware fits at least one drive, else kExitNothingFits.
int RunDriveList(const PackageView& package, Transport& transport, System& system, const std::string& traceFile,
                 bool json, std::ostream& out);

}  // namespace trevlomax
