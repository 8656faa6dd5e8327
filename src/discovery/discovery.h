#pragma once
#include "run/session.h"

namespace trevlomax {

// Prepares the window from the package, enumerates the drives and decides which of them the
// update may write to. Runs once, while the main window is being built.
void DiscoverDrives(Session& session);

}  // namespace trevlomax
