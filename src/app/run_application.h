#pragma once
// The program's entry point: single instance, presets, command line, exit-code log, the main
// window and its message loop; returns ExitCode.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "front/front_end.h"
#include "os/signal_guard.h"
#include "os/single_instance.h"
#include "report/run_end.h"
#include "report/run_record.h"

namespace trevlomax {

struct RunConfig {
  std::vector<std::string> args;  // args[0] is the program's own path
  FormContext form;               // package, transport, system, trace
  std::filesystem::path logRoot = "/";           // the log folder is logRoot/kt/bin/logs
  std::filesystem::path lockDir = "/run/trevlomax";  // the single-instance lock and socket
  SignalGuard* signalGuard = nullptr;  // told where a signal that ends the run writes the exit code
  // Called once on every way out, before the exit-code log and a restart request; returns the
  // code the run ends with (used when `end` is not given).
  RunEnd::RecordWriter atEnd;
  // The lock, when the caller took it already; otherwise the run takes its own.
  const InstanceLock* lock = nullptr;
  // The run's ending, when the caller made it (its log is where "/lfo" and the log preset write).
  RunEnd* end = nullptr;
};

int32_t RunApplication(const RunConfig& config, FrontEnd& frontEnd);

}  // namespace trevlomax
