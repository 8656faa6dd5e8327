#include "app/run_application.h"

#include <exception>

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
  uint8_t SilentMode = 0;

  InstanceLock lock(config.lockDir);
  if (!lock.Acquire()) {
    AskRunningInstanceToActivate(lock.SocketPath());
    return 0;
  }

  ExitCodeLog log;
  LogForSignals forSignals(config.signalGuard, log);
  try {
    frontEnd.Initialise();
    if (lock.Held()) frontEnd.ListenForActivation(lock.SocketPath());

    const PackageView& package = config.form.package;
    SilentMode = package.PresetSilent() ? 1 : 0;
    const uint8_t UseExitCodeLog = package.PresetExitCodeLog() ? 1 : 0;
    uint8_t HideMainForm = package.PresetHidden() ? 1 : 0;

    // Every argument from the program's own path (index 0) to the last one.
    for (size_t i = 0; i < config.args.size(); ++i) {
      const std::string& argument = config.args[i];
      if (IsSilentOption(argument)) {
        SilentMode = 1;
        HideMainForm = 1;
      } else if (IsLogOption(argument)) {
        log.OpenOutfile();
      }
    }

    if (HideMainForm) frontEnd.SetShowMainForm(false);

    if (UseExitCodeLog) {
      const std::filesystem::path folder = ExitCodeLogFolder(config.logRoot);
      if (!ExitCodeLog::PrepareFolder(folder)) return 0;
      log.OpenLogFile(folder);
    }

    frontEnd.SetTitle(window_text::kApplicationTitle);

    FormContext context = config.form;
    context.SilentMode = SilentMode;
    frontEnd.CreateForm(context);
    frontEnd.RunMessageLoop();
  } catch (const std::exception& e) {
    frontEnd.ShowException(window_text::kApplicationTitle, e.what());
  } catch (...) {
    frontEnd.ShowException(window_text::kApplicationTitle, window_text::kUnknownError);
  }

  const int32_t ExitCode = frontEnd.ExitCode();
  log.Write(ExitCode);
  // Only now, with the exit code on disk: a reboot ends this process.
  if (frontEnd.RebootRequested() && config.form.system) config.form.system->RequestReboot();
  return ExitCode;
}

}  // namespace trevlomax
