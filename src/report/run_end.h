#pragma once
// The one ending of a run. Its exit code goes to the exit-code log, the result record and the
// process status, and is decided once: the end of the message loop, a refusal at start and a
// signal's watcher may all arrive here, and the first one decides for all three.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "os/signal_guard.h"
#include "report/exit_code_log.h"
#include "report/run_record.h"

namespace trevlomax {

class RunEnd {
 public:
  // `record`: writes the result record (and the journal line) for the procedure's code and
  // returns the code the run ends with (the same, or its outcome's); may be empty.
  using RecordWriter = std::function<int32_t(int32_t exitCode, const RunEnding& ending)>;
  RunEnd(ExitCodeLog& log, RecordWriter record) : log_(log), record_(std::move(record)) {}
  RunEnd(const RunEnd&) = delete;
  RunEnd& operator=(const RunEnd&) = delete;

  // The first call writes the record for `exitCode`, then the code the run ends with to the log,
  // and returns that code; every later call writes nothing and returns the same code.
  int32_t Finish(int32_t exitCode, const RunEnding& ending);
  // A run refused before it touched a drive: Finish with `error` as the cause in the record.
  int32_t Refuse(const std::string& error, int32_t exitCode);
  ExitCodeLog& Log() { return log_; }

 private:
  std::mutex mutex_;
  bool finished_ = false;
  int32_t exitCode_ = 0;
  ExitCodeLog& log_;
  RecordWriter record_;
};

// A signal that ends the run ends it through `end` (which must outlive the guard's watcher).
SignalGuard::Ending EndingThrough(RunEnd& end);

// While it lives, a signal that ends the run ends it through `end`: the same code in the logs,
// the record and the process status. Made after `end` and gone before it.
class SignalsEndThrough {
 public:
  SignalsEndThrough(SignalGuard* guard, RunEnd& end);
  ~SignalsEndThrough();
  SignalsEndThrough(const SignalsEndThrough&) = delete;
  SignalsEndThrough& operator=(const SignalsEndThrough&) = delete;

 private:
  SignalGuard* signals_;
};

// An unexpected end (an exception) is never a success: 1 unless the run already failed with a
// code of its own.
int32_t ExitCodeOfEnding(int32_t exitCode, const RunEnding& ending);

}  // namespace trevlomax
