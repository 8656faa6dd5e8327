#include "os/win32/execution_state.h"

#include <windows.h>

namespace trevlomax {

// Per thread: taken and given back by the thread that runs the update procedure.
bool ExecutionStateInhibitor::Take(std::string& reason) {
  if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED) == 0 &&
      SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
    reason = "the system cannot be kept awake (SetThreadExecutionState failed)";
    return false;
  }
  held_ = true;
  return true;
}

void ExecutionStateInhibitor::Release() {
  if (!held_) return;
  SetThreadExecutionState(ES_CONTINUOUS);
  held_ = false;
}

}  // namespace trevlomax
