#pragma once
// Whether an INQUIRY answer shows the drive in its boot state: discovery asks it of every drive,
// the update of the drive it has just written.
#include <cstdint>
#include <string_view>

namespace trevlomax {

// "SAFE" in the product id for a safe-state model, "BOOT" as the revision for every other.
bool IdentityShowsBootState(const uint8_t* answer, std::string_view model);

}  // namespace trevlomax
