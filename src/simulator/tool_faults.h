#pragma once
// Failures of the tool itself that a drive set can ask for, so that an emulated run reaches the
// paths a real machine takes only when it runs short of threads or memory.
#include "simulator/drive_description.h"
#include "update/session.h"

namespace trevlomax::emulated {

// Puts the faults into a fresh session: its thread starter and its decoder's window allocation
// fail at the given counts and work as before otherwise.
void ApplyToolFaults(const ToolFaults& faults, Session& session);

}  // namespace trevlomax::emulated
