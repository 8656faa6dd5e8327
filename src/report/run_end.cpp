/*
 * Decides a run's exit code once, under a lock, and sends signal endings down the same path.
 * Unexpected errors are turned into failures.
 */
#include "report/run_end.h"

#include "run/exit_codes.h"

namespace trevlomax {

int32_t RunEnd::Finish(int32_t exitCode, const RunEnding& ending) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A later caller, such as a signal watcher after the loop ended, gets the first decision back
  // and writes nothing.
  if (finished_) return exitCode_;
  finished_ = true;
  exitCode_ = record_ ? record_(exitCode, ending) : exitCode;
  log_.Write(exitCode_);
  return exitCode_;
}

int32_t RunEnd::Refuse(const std::string& error, int32_t exitCode) {
  RunEnding ending;
  ending.exception = true;
  ending.exceptionText = error;
  return Finish(exitCode, ending);
}

SignalGuard::Ending EndingThrough(RunEnd& end) {
  return [&end](int signal, int32_t exitCode) {
    RunEnding ending;
    ending.signal = SignalName(signal);
    return end.Finish(exitCode, ending);
  };
}

SignalsEndThrough::SignalsEndThrough(SignalGuard* guard, RunEnd& end) : signals_(guard) {
  if (signals_) signals_->SetEnding(EndingThrough(end));
}

SignalsEndThrough::~SignalsEndThrough() {
  // Clearing the ending stops a signal from reaching a RunEnd that is about to go.
  if (signals_) signals_->SetEnding(nullptr);
}

int32_t ExitCodeOfEnding(int32_t exitCode, const RunEnding& ending) {
  if (!ending.exception) return exitCode;
  // Success and restart become 1; any other code, such as 999 for a block write, stays.
  return (exitCode == kExitSuccess || exitCode == kExitRestart) ? kExitFailure : exitCode;
}

}  // namespace trevlomax
