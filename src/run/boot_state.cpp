/*
 * Tells whether an INQUIRY answer shows the boot state, looking for a marker whose place depends
 * on the model.
 */
#include "run/boot_state.h"

#include <cstring>

#include "command/inquiry.h"
#include "models/model_table.h"

namespace trevlomax {

bool IdentityShowsBootState(const uint8_t* answer, std::string_view model) {
  if (IsSafeStateModel(model)) return std::memcmp(answer + inquiry::SafeMarker, "SAFE", 4) == 0;
  return std::memcmp(answer + inquiry::Revision, "BOOT", 4) == 0;
}

}  // namespace trevlomax
