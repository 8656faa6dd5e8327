#pragma once
// Failures of the tool itself that a run can be asked for, so that an emulated run reaches the
// paths a real machine takes only when it runs short of threads or memory. The application
// fills them from the drive set's "tool_faults".
#include <cstdint>

#include "run/session.h"

namespace trevlomax {

struct ToolFaultPoints {
  uint32_t threadStart = 0;   // the nth worker thread of a long command cannot be started (0: none)
  uint32_t decodeWindow = 0;  // the nth decode window cannot be had (0: none)
};

// Puts the faults into a fresh session: its thread starter and its decoder's window allocation
// fail at the given counts and work as before otherwise.
void ApplyToolFaults(const ToolFaultPoints& faults, Session& session);

}  // namespace trevlomax
