#pragma once
// The package this build carries (assembled in by carried_package.S).
#include <cstdint>

#include "package/package.h"

extern "C" const uint8_t FirmwarePackage[];

namespace trevlomax {
inline PackageView CarriedPackage() { return PackageView{FirmwarePackage}; }
}  // namespace trevlomax
