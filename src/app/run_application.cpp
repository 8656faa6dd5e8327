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
}  // namespace

int32_t RunApplication(const RunConfig& config, FrontEnd& frontEnd) {
  bool silent = false;

  InstanceLock lock(config.lockDir);
  std::string error;
  switch (lock.Acquire(error)) {
    case InstanceLock::Outcome::kHeld:
      break;
    case InstanceLock::Outcome::kBusy:
      std::cerr << "trevlomax: another instance is running; it is asked to come forward\n";
      AskRunningInstanceToActivate(lock.SocketPath());
      return 0;
    case InstanceLock::Outcome::kFailed:
      // Unguarded, two runs could write the same drive at once.
      std::cerr << "trevlomax: " << error << ". Nothing is done.\n";
      return 1;
  }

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
        std::cerr << "trevlomax: " << error << ". Nothing is done.\n";
        return 1;
      }
    }

    if (hideMainForm) frontEnd.SetShowMainForm(false);

    if (useExitCodeLog) {
      const std::filesystem::path folder = ExitCodeLogFolder(config.logRoot);
      if (!ExitCodeLog::PrepareFolder(folder, error)) {
        std::cerr << "trevlomax: " << error << ". Nothing is done.\n";
        return 0;
      }
      if (!log.OpenLogFile(folder, error)) {
        std::cerr << "trevlomax: " << error << ". Nothing is done.\n";
        return 1;
      }
    }

    frontEnd.SetTitle(window_text::kApplicationTitle);

    FormContext context = config.form;
    context.silentMode = silent;
    frontEnd.CreateForm(context);
    frontEnd.RunMessageLoop();
  } catch (const std::exception& e) {
    frontEnd.ShowException(window_text::kApplicationTitle, e.what());
  } catch (...) {
    frontEnd.ShowException(window_text::kApplicationTitle, window_text::kUnknownError);
  }

  const int32_t exitCode = frontEnd.ExitCode();
  log.Write(exitCode);
  // Only now, with the exit code on disk: a reboot ends this process.
  if (frontEnd.RebootRequested() && config.form.system) config.form.system->RequestReboot();
  return exitCode;
}

}  // namespace trevlomax
