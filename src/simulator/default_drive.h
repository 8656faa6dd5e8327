#pragma once
// The drive `--simulate` emulates without a file: one drive that the carried package fits,
// at an older revision, that takes the package's image and comes back at its version.
#include <string>

#include "simulator/drive_description.h"
#include "package/package.h"

namespace trevlomax::emulated {

// The version just before `version` ("1.03" -> "1.02"). The two digits after the point count
// down; at "x.00" a three-digit model borrows from the major digit ("2.00" -> "1.99"), a
// two-digit model keeps its major character (which must match the drive's) and stays as it is.
std::string OlderRevision(const std::string& version, bool threeDigitModel);

// With `slotOutlivesDrive` (the program's carried package) the drive views the package's slot
// instead of keeping a copy of it.
DriveDescription DefaultDrive(const PackageView& carried, bool slotOutlivesDrive = false);

}  // namespace trevlomax::emulated
