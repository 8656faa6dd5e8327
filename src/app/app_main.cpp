#include "app/app_main.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/application_instance.h"
#include "app/command_line.h"
#include "app/drive_access.h"
#include "app/run_application.h"
#include "core/virtual_clock.h"
#include "front/console/console_front_end.h"
#include "front/window_texts.h"
#include "os/platform.h"
#include "os/real_system.h"
#include "os/safe_files.h"
#include "os/signal_guard.h"
#include "package/package_integrity.h"
#include "report/drive_list.h"
#include "report/journal.h"
#include "report/result_record.h"
#include "report/run_end.h"
#include "report/run_recorder.h"
#include "run/exit_codes.h"
#include "run/tool_faults.h"
#include "simulator/emulated_factory.h"

namespace trevlomax {

namespace {

constexpr size_t kMaxDriveSetFile = size_t{1} << 20;

std::filesystem::path EnvironmentPath(const char* name, const std::filesystem::path& fallback) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : fallback;
}

// With emulated drives nothing real was updated, so a restart is only reported.
class SimulatedRestartSystem : public RealSystem {
 public:
  void RequestReboot() override {
    std::cout << "\n(emulated drives: the computer is not restarted)\n" << std::flush;
  }
};

// --simulate-fast: emulated time on a virtual clock, so that nothing waits real seconds.
class FastSimulatedSystem : public VirtualClock {
 public:
  void RequestReboot() override {
    std::cout << "\n(emulated drives: the computer is not restarted)\n" << std::flush;
  }
};

// The result record: "interrupted" from the start, replaced by the real outcome on every way
// out, so that a run killed on the way still leaves a record that says so.
class ResultWriter {
 public:
  ResultWriter(std::string path, const SharedRunRecord& record, ResultContext context, GuiHooks::JournalSend journal,
               ExitCodeMode mode)
      : path_(std::move(path)), record_(record), context_(std::move(context)), journal_(std::move(journal)),
        mode_(mode) {}

  // A run that never reaches an ending (power, kill -9) is a failure to whoever reads this.
  bool Start() {
    return ResultGoesToStream(path_) ||
           Write(Outcome::Interrupted, ExitCodeIn(mode_, Outcome::Interrupted, kExitFailure), "", record_.Copy());
  }
  // Also called by a signal's watcher while the run's thread may be filling the record. Returns
  // the code the run ends with.
  int32_t Finish(int32_t procedureCode, const RunEnding& ending) {
    const RunRecord record = record_.Copy();
    const Outcome outcome = ClassifyRun(record, procedureCode, ending);
    const int32_t exitCode = ExitCodeIn(mode_, outcome, procedureCode);
    Write(outcome, exitCode, ending.exceptionText, record);
    // Emulated drives change nothing worth a line in the system's log.
    if (journal_ && !context_.simulated) journal_(JournalSummary(outcome, exitCode, record), outcome, exitCode);
    return exitCode;
  }

 private:
  bool Write(Outcome outcome, int32_t exitCode, const std::string& errorText, const RunRecord& record) {
    if (path_.empty()) return true;
    std::string error;
    if (WriteResultFile(path_, ResultRecordJson(outcome, exitCode, record, context_, errorText), error)) return true;
    std::cerr << "trevlomax: " << error << "\n";
    return false;
  }

  std::string path_;
  const SharedRunRecord& record_;
  ResultContext context_;
  GuiHooks::JournalSend journal_;
  ExitCodeMode mode_;
};

std::function<std::string()> CauseFinder(bool simulated) {
  if (simulated) return {};
  return NoDriveCauseFinder();
}

}  // namespace

int AppMain(int argc, char** argv, const PackageView& carried, const GuiHooks& gui, Inhibitor* inhibitor) {
  std::vector<std::string> args(argv, argv + argc);
  const Extensions ext = ParseExtensions(args);

  // Every way out from here on, refusals and signals included, leaves this run's code where the
  // run was asked to put it ("/lfo", --result): an earlier run's "0 " must never stand for this
  // one. Made before the signal guard, so that they outlive its watcher.
  SharedRunRecord record;
  ResultContext resultContext{ext.simulate, carried.ModelCode(), carried.FirmwareVersion()};
  ResultWriter result(ext.resultFile, record, resultContext, gui.journal, ext.exitCodes);
  ExitCodeLog exitCodeLog;
  // Real drives only: emulated ones have no kernel polling them. Made before the signal guard,
  // whose watcher reaches it through the run's ending.
  const std::filesystem::path lockDir = EnvironmentPath("TREVLOMAX_LOCK_DIR", DefaultLockDirectory());
  const std::unique_ptr<MediaPolling> mediaPolling = ext.simulate ? nullptr : MakeDeviceMediaPolling(lockDir);
  RunEnd end(exitCodeLog, [&result, &mediaPolling](int32_t exitCode, const RunEnding& ending) {
    // A signal outside the write phase ends the process without unwinding: whatever polling is
    // still held off goes back here, on every ending.
    std::string ignored;
    if (mediaPolling) mediaPolling->Restore(ignored);
    return result.Finish(exitCode, ending);
  });

  // Before any thread exists: every thread inherits the blocked signals.
  SignalGuard signalGuard;
  signalGuard.SetEnding(EndingThrough(end));
  const bool askedForOutfile = std::any_of(args.begin(), args.end(), [](const std::string& a) { return IsLogOption(a); });
  auto refuse = [&](const std::string& error, int32_t exitCode) {
    std::string openError;
    if (askedForOutfile && !exitCodeLog.OpenOutfile(openError)) std::cerr << "trevlomax: " << openError << "\n";
    return end.Refuse(error, exitCode);
  };

  if (!ext.error.empty()) {
    std::cerr << "trevlomax: " << ext.error << " (see --help)\n";
    return refuse(ext.error, kExitUsage);
  }
  for (const std::string& a : ext.unknown)
    std::cerr << "trevlomax: warning: ignoring unknown option " << a << " (see --help)\n";
  if (ext.help) {
    std::cout << UsageText();
    return kExitSuccess;
  }
  if (ext.version) {
    std::cout << window_text::kToolVersion << "\ncarried firmware: model " << carried.ModelCode() << ", version "
              << carried.FirmwareVersion() << "\n";
    return kExitSuccess;
  }
  const bool silent = std::any_of(args.begin() + 1, args.end(), [](const std::string& a) { return IsSilentOption(a); });
  if (ext.answers.assumeYes && !silent && !ext.list && ext.describeFile.empty())
    std::cerr << "trevlomax: note: -y answers the questions in advance (Yes to the administrator question, No to "
                 "the same-version and older-version ones unless allowed); it does not start the update: only "
                 "/s, /au or /sm do\n";

  // A damaged copy of the tool must not send its image anywhere: checked before any drive is seen.
  const std::string damage = IntegrityProblem(CheckPackageIntegrity(carried.record));
  if (!damage.empty()) {
    std::cerr << "trevlomax: " << damage << ". Nothing is done.\n";
    return refuse(damage, kExitFailure);
  }
  const std::vector<std::string> problems = ValidatePackage(carried);
  if (!problems.empty()) {
    std::cerr << "trevlomax: the firmware package carried by this executable is malformed; "
                 "nothing is done:\n";
    for (const std::string& p : problems) std::cerr << "trevlomax:   " << p << "\n";
    return refuse("the firmware package carried by this executable is malformed: " + problems.front(), kExitFailure);
  }

  RealSystem realSystem;
  SimulatedRestartSystem simulatedSystem;
  FastSimulatedSystem fastSystem;
  System& system = !ext.simulate      ? static_cast<System&>(realSystem)
                   : ext.simulateFast ? static_cast<System&>(fastSystem)
                                      : static_cast<System&>(simulatedSystem);
  std::unique_ptr<Transport> transport;
  emulated::ToolFaults toolFaults;
  if (ext.simulate) {
    std::string error;
    // A drive set is a small text: a directory, FIFO, device or huge file is refused unread.
    if (!ext.simulateFile.empty() && !ReadRegularFile(ext.simulateFile, kMaxDriveSetFile, error)) {
      std::cerr << "trevlomax: cannot start the emulated drives: " << error << "\n";
      return refuse("cannot start the emulated drives: " + error, kExitUsage);
    }
    transport = MakeEmulatedTransport(ext.simulateFile, carried, system, error, &toolFaults);
    if (!transport) {
      std::cerr << "trevlomax: cannot start the emulated drives: " << error << "\n";
      return refuse("cannot start the emulated drives: " + error, kExitUsage);
    }
  } else {
    transport = MakeDeviceTransport();
  }
  // One copy at a time, also for the modes that only read: another copy may be writing a drive.
  // Taken after the checks that only read (the package, the drive set) and before any file is
  // made or any command is sent.
  InstanceLock lock(lockDir, ApplicationInstance());
  {
    std::string error;
    switch (lock.Acquire(error)) {
      case InstanceLock::Outcome::kHeld:
        break;
      case InstanceLock::Outcome::kBusy:
        if (ext.list || !ext.describeFile.empty()) {
          std::cerr << "trevlomax: busy: another instance is running; nothing was sent to any drive\n";
          return ExitCodeIn(ext.exitCodes, Outcome::Busy, kExitFailure);
        }
        // A second start changes nothing (no log, no record, no trace): its exit code is its answer.
        std::cerr << "trevlomax: another instance is running; it is asked to come forward\n";
        AskRunningInstanceToActivate(lock.SocketPath());
        return ExitCodeIn(ext.exitCodes, Outcome::Busy, kExitSuccess);
      case InstanceLock::Outcome::kFailed:
        // Unguarded, two runs could write the same drive at once.
        std::cerr << "trevlomax: " << error << ". Nothing is done.\n";
        return refuse(error, kExitFailure);
    }
  }
  // Only the holder of the lock may touch it: another copy may be updating a drive right now.
  if (mediaPolling) {
    std::string reason;
    if (!RestoreLeftDeviceMediaPolling(lockDir, reason))
      std::cerr << "trevlomax: note: the kernel's media polling that an earlier run left off could not be "
                   "switched back on ("
                << reason << ")\n";
  }

  if (!ext.traceFile.empty()) {
    // Refused here, before any drive is seen: a symbolic link, another user's file, a device.
    std::string error;
    std::FILE* probe = OpenStreamForWriting(ext.traceFile, WriteOpen::kAppend, error);
    if (!probe) {
      std::cerr << "trevlomax: the trace file is refused: " << error << "\n";
      return refuse("the trace file is refused: " + error, kExitUsage);
    }
    std::fclose(probe);
  }

  if (!ext.describeFile.empty()) return RunDescribeDrives(carried, *transport, system, ext.traceFile, ext.describeFile, std::cerr);

  if (ext.list) {
    // Verbose echo of the trace lines as in a run; nothing is recorded.
    SharedRunRecord unused;
    RecordingTransport echo(*transport, unused, ext.verbose ? &std::cerr : nullptr);
    return RunDriveList(carried, echo, system, ext.traceFile, ext.json, std::cout);
  }

  if (!result.Start()) return refuse("the result file cannot be written", kExitUsage);
  RecordingTransport recordingTransport(*transport, record, ext.verbose ? &std::cerr : nullptr);
  std::unique_ptr<RecordingWindow> recordingWindow;  // outlives the front-end and its session

  RunConfig config;
  config.args = args;
  config.form.package = carried;
  config.form.transport = &recordingTransport;
  config.form.wrapWindow = [&](Window& window) -> Window& {
    recordingWindow = std::make_unique<RecordingWindow>(window, record, recordingTransport, ext.answers,
                                                        CauseFinder(ext.simulate), &std::cerr);
    return *recordingWindow;
  };
  config.lock = &lock;
  config.end = &end;
  config.form.system = &system;
  if (toolFaults.Any())
    config.form.prepareSession = [faults = ToolFaultPoints{toolFaults.threadStart, toolFaults.decodeWindow}](
                                     Session& session) { ApplyToolFaults(faults, session); };
  config.form.traceFile = ext.traceFile;
  config.form.writePhaseGuard = &signalGuard;
  config.form.inhibitor = inhibitor;
  config.form.mediaPolling = mediaPolling.get();
  config.signalGuard = &signalGuard;
  config.logRoot = EnvironmentPath("TREVLOMAX_LOG_ROOT", DefaultLogRoot());

  std::unique_ptr<FrontEnd> frontEnd;
  if (!ext.console && gui.usable && gui.make && gui.usable()) frontEnd = gui.make(argc, argv);
  if (!frontEnd) frontEnd = std::make_unique<ConsoleFrontEnd>(std::cin, std::cout, std::cerr, !StandardOutputIsTerminal());
  return RunApplication(config, *frontEnd);
}

}  // namespace trevlomax
