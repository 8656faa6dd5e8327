// What the signal guard does the same way on every platform: the phase, the held signal, and
// ending the run with the exit code recorded.
#include <cstdlib>
#include <utility>

#include "os/signal_guard.h"

namespace trevlomax {

void SignalGuard::SetEnding(Ending ending) {
  std::lock_guard<std::mutex> lock(mutex_);
  ending_ = std::move(ending);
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
  const int32_t code = ending_ ? ending_(signal, exitCode) : exitCode;
  WriteStderrNow("\ntrevlomax: " + SignalName(signal) + " received: the run ends (exit code " + std::to_string(code) +
                 ")\n");
  std::_Exit(code);
}

}  // namespace trevlomax
