/*
 * Ends a run exactly once, whether the normal path or a signal's watcher gets there first. The
 * first Finish writes the exit-code log and calls the record writer; every later call returns the
 * stored code.
 */
#include "app/run_end.h"

namespace trevlomax {

namespace {
constexpr int32_t kExitFailure = 1;
constexpr int32_t kExitRestart = 3010;
}  // namespace

int32_t RunEnd::Finish(int32_t exitCode, const RunEnding& ending) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Later callers get the first code, not their own.
  if (finished_) return exitCode_;
  finished_ = true;
  exitCode_ = exitCode;
  log_.Write(exitCode);
  if (record_) record_(exitCode, ending);
  return exitCode;
}

SignalGuard::Ending EndingThrough(RunEnd& end) {
  return [&end](int signal, int32_t exitCode) {
    RunEnding ending;
    ending.signal = SignalName(signal);
    return end.Finish(exitCode, ending);
  };
}

// Installs the ending on the guard until destruction, so the RunEnd must outlive this object.
SignalsEndThrough::SignalsEndThrough(SignalGuard* guard, RunEnd& end) : signals_(guard) {
  if (signals_) signals_->SetEnding(EndingThrough(end));
}

SignalsEndThrough::~SignalsEndThrough() {
  if (signals_) signals_->SetEnding(nullptr);
}

int32_t ExitCodeOfEnding(int32_t exitCode, const RunEnding& ending) {
  if (!ending.exception) return exitCode;
  // An exception turns success (0) or restart (3010) into 1; any other code, e.g. 5, stays.
  return (exitCode == 0 || exitCode == kExitRestart) ? kExitFailure : exitCode;
}

}  // namespace trevlomax
