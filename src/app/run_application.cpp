#include "app/run_application.h"

#include <exception>
#include <iostream>

#include "app/command_line.h"
#include "app/exit_code_log.h"
#include "app/single_instance.h"
#include "app/window_texts.h"

namespace trevlomax {

namespace {
// While it lives, a signal that ends the run writes the exit code to this log.
class LogForSignals {
 public:
  LogForSignals(SignalGuard* guard, ExitCodeLog& log) : signals_(guard) {
    if (signals_) signals_->SetExitCodeLog(&log);
  }
  ~LogForSignals() {
    if (signals_) signals_->SetExitCodeLog(nullptr);
  }
  LogForSignals(const LogForSignals&) = delete;
  LogForSignals& operator=(const LogForSignals&) = delete;

 private:
  SignalGuard* signals_;
};

// A run that cannot start safely says why and touches no drive; the result record gets the cause.
int32_t RefuseToStart(const RunConfig& config, const std::string& error, int32_t exitCode) {
  std::cerr << "trevlomax: " << error << ". Nothing is done.\n";
  RunEnding ending;
  ending.exception = true;
  ending.exceptionText = error;
  if (config.atEnd) config.atEnd(exitCode, ending);
  return exitCode;
}
}  // namespace

int32_t RunApplication(const RunConfig& config, FrontEnd& frontEnd) {
  bool silent = false;

  InstanceLock lock(config.lockDir);
  std::string error;
  switch (lock.Acquire(error)) {
    case InstanceLock::Outcome::kHeld:
      break;
    case InstanceLock::Outcome::kBusy: {
      std::cerr << "trevlomax: another instance is running; it is asked to come forward\n";
      AskRunningInstanceToActivate(lock.SocketPath());
      RunEnding busy;
      busy.busy = true;
      if (config.atEnd) config.atEnd(0, busy);
      return 0;
    }
    case InstanceLock::Outcome::kFailed:
      // Unguarded, two runs could write the same drive at once.
      return RefuseToStart(config, error, 1);
  }
  RunEnding ending;

  ExitCodeLog log;
  LogForSignals forSignals(config.signalGuard, log);
  try {
    frontEnd.Initialise();
    if (lock.Held()) frontEnd.ListenForActivation(lock.SocketPath());

    const PackageView& package = config.form.package;
    silent = package.PresetSilent();
    const bool useExitCodeLog = package.PresetExitCodeLog();
    bool hideMainForm = package.PresetHidden();

    // Every argument from the program's own path (index 0) to the last one.
    for (size_t i = 0; i < config.args.size(); ++i) {
      const std::string& argument = config.args[i];
      if (IsSilentOption(argument)) {
        silent = true;
        hideMainForm = true;
      } else if (IsLogOption(argument) && !log.OpenOutfile(error)) {
        // A run whose exit code cannot be recorded as asked touches no drive.
        return RefuseToStart(config, error, 1);
      }
    }

    if (hideMainForm) frontEnd.SetShowMainForm(false);

    if (useExitCodeLog) {
      const std::filesystem::path folder = ExitCodeLogFolder(config.logRoot);
      if (!ExitCodeLog::PrepareFolder(folder, error)) return RefuseToStart(config, error, 0);
      if (!log.OpenLogFile(folder, error)) return RefuseToStart(config, error, 1);
    }

    frontEnd.SetTitle(window_text::kApplicationTitle);

    FormContext context = config.form;
    context.silentMode = silent;
    frontEnd.CreateForm(context);
    frontEnd.RunMessageLoop();
  } catch (const std::exception& e) {
    ending.exception = true;
    ending.exceptionText = e.what();
    frontEnd.ShowException(window_text::kApplicationTitle, e.what());
  } catch (...) {
    ending.exception = true;
    ending.exceptionText = window_text::kUnknownError;
    frontEnd.ShowException(window_text::kApplicationTitle, window_text::kUnknownError);
  }

  const int32_t exitCode = frontEnd.ExitCode();
  log.Write(exitCode);
  if (config.atEnd) config.atEnd(exitCode, ending);
  // Only now, with the exit code on disk: a reboot ends this process.
  if (frontEnd.RebootRequested() && config.form.system) config.form.system->RequestReboot();
  return exitCode;
}

}  // namespace trevlomax
