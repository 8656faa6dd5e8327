#include "app/run_application.h"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "app/application_instance.h"
#include "app/command_line.h"
#include "front/window_texts.h"
#include "report/exit_code_log.h"
#include "run/exit_codes.h"

namespace trevlomax {

namespace {

// A run that cannot start safely says why and touches no drive; the logs and the result record
// get its code and cause.
int32_t RefuseToStart(RunEnd& end, const std::string& error, int32_t exitCode) {
  std::cerr << "trevlomax: " << error << ". Nothing is done.\n";
  return end.Refuse(error, exitCode);
}

}  // namespace

int32_t RunApplication(const RunConfig& config, FrontEnd& frontEnd) {
  bool silent = false;

  // The caller may hold the lock already (it takes it before anything else happens).
  std::optional<InstanceLock> ownLock;
  if (!config.lock) {
    ownLock.emplace(config.lockDir, ApplicationInstance());
    std::string lockError;
    switch (ownLock->Acquire(lockError)) {
      case InstanceLock::Outcome::kHeld:
        break;
      case InstanceLock::Outcome::kBusy:
        // A second start changes nothing: no log, no record; its exit code is its only answer.
        std::cerr << "trevlomax: another instance is running; it is asked to come forward\n";
        AskRunningInstanceToActivate(ownLock->SocketPath());
        return kExitSuccess;
      case InstanceLock::Outcome::kFailed: {
        // Unguarded, two runs could write the same drive at once.
        ExitCodeLog refusedLog;
        RunEnd refused(refusedLog, config.atEnd);
        return RefuseToStart(refused, lockError, kExitFailure);
      }
    }
  }
  const InstanceLock& lock = config.lock ? *config.lock : *ownLock;

  ExitCodeLog ownLog;
  std::unique_ptr<RunEnd> ownEnd;
  if (!config.end) ownEnd = std::make_unique<RunEnd>(ownLog, config.atEnd);
  RunEnd& end = config.end ? *config.end : *ownEnd;
  ExitCodeLog& log = end.Log();
  std::optional<SignalsEndThrough> forSignals;
  if (ownEnd) forSignals.emplace(config.signalGuard, end);

  RunEnding ending;
  std::string error;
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
        return RefuseToStart(end, error, kExitFailure);
      }
    }

    if (hideMainForm) frontEnd.SetShowMainForm(false);

    if (useExitCodeLog) {
      const std::filesystem::path folder = ExitCodeLogFolder(config.logRoot);
      // Nothing was done, but the exit-code log that was asked for cannot be written: a script
      // must not read that as success.
      if (!ExitCodeLog::PrepareFolder(folder, error)) return RefuseToStart(end, error, kExitFailure);
      if (!log.OpenLogFile(folder, error)) return RefuseToStart(end, error, kExitFailure);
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

  const int32_t exitCode = end.Finish(ExitCodeOfEnding(frontEnd.ExitCode(), ending), ending);
  // Only now, with the exit code on disk: a reboot ends this process.
  if (frontEnd.RebootRequested() && exitCode == kExitRestart && config.form.system)
    config.form.system->RequestReboot();
  return exitCode;
}

}  // namespace trevlomax
