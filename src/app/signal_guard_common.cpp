// What the signal guard does the same way on every platform: the phase, the held signal, and
// ending the run with the exit code recorded.
#include <cstdlib>

#include "app/signal_guard.h"

namespace trevlomax {

void SignalGuard::SetExitCodeLog(ExitCodeLog* log) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_ = log;
}

void SignalGuard::Begin() {
  std::lock_guard<std::mutex> lock(mutex_);
  phase_ = Phase::Writing;
}

void SignalGuard::End(int32_t exitCode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    phase_ = Phase::After;
    exitAfter_ = exitCode;
  }
  phaseChanged_.notify_all();
}

std::string SignalGuard::HeldSignal() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_ != 0 ? SignalName(held_) : std::string();
}

void SignalGuard::Hold(int signal) {
  if (held_ != 0) return;
  held_ = signal;
  WriteStderrNow("\ntrevlomax: " + SignalName(signal) +
                 " received: the update cannot be interrupted; the run ends once the drive is finished\n");
}

void SignalGuard::EndRunNow(int signal, int32_t exitCode) {
  WriteStderrNow("\ntrevlomax: " + SignalName(signal) + " received: the run ends (exit code " +
                 std::to_string(exitCode) + ")\n");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (log_) log_->Write(exitCode);
  }
  std::_Exit(exitCode);
}

}  // namespace trevlomax
