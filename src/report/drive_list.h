#pragma once
// --list: the drives, whether the carried firmware fits each and what an update would do,
// as text or JSON; --describe-drives: their answers as a drive set. Only reading commands are
// sent.
#include <ostream>
#include <string>

#include "command/transport.h"
#include "core/system.h"
#include "package/package.h"
#include "run/exit_codes.h"

namespace trevlomax {

// Prints the listing; returns 0 when an update would write at least one drive, else kExitNothingFits.
int RunDriveList(const PackageView& package, Transport& transport, System& system, const std::string& traceFile,
                 bool json, std::ostream& out);

// --describe-drives=FILE: writes a snapshot of the drives as a drive set (reading commands
// only); 0 when written, 2 with the reason on `err` when not.
int RunDescribeDrives(const PackageView& package, Transport& transport, System& system, const std::string& traceFile,
                      const std::string& file, std::ostream& err);

}  // namespace trevlomax
