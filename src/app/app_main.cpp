#include "app/app_main.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <unistd.h>

#include "app/command_line.h"
#include "app/console_front_end.h"
#include "app/run_application.h"
#include "app/safe_files.h"
#include "app/signal_guard.h"
#include "app/single_instance.h"
#include "app/window_texts.h"
#include "command/sg/sg_transport.h"
#include "core/system.h"
#include "package/package_integrity.h"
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

}  // namespace

int AppMain(int argc, char** argv, const PackageView& carried, const GuiHooks& gui, Inhibitor* inhibitor) {
  // First of all, before any thread exists: every thread inherits the blocked signals.
  SignalGuard signalGuard;
  std::vector<std::string> args(argv, argv + argc);
  const Extensions ext = ParseExtensions(args);
  if (!ext.error.empty()) {
    std::cerr << "trevlomax: " << ext.error << "\n" << UsageText();
    return 2;
  }
  if (ext.help) {
    std::cout << UsageText();
    return 0;
  }
  if (ext.version) {
    std::cout << window_text::kToolVersion << "\ncarried firmware: model " << carried.ModelCode() << ", version "
              << carried.FirmwareVersion() << "\n";
    return 0;
  }
  // A damaged copy of the tool must not send its image anywhere: checked before any drive is seen.
  const std::string damage = IntegrityProblem(CheckPackageIntegrity(carried.record));
  if (!damage.empty()) {
    std::cerr << "trevlomax: " << damage << ". Nothing is done.\n";
    return 1;
  }
  const std::vector<std::string> problems = ValidatePackage(carried);
  if (!problems.empty()) {
    std::cerr << "trevlomax: the firmware package carried by this executable is malformed; "
                 "nothing is done:\n";
    for (const std::string& p : problems) std::cerr << "  " << p << "\n";
    return 1;
  }

  RealSystem realSystem;
  SimulatedRestartSystem simulatedSystem;
  System& system = ext.simulate ? static_cast<System&>(simulatedSystem) : realSystem;
  std::unique_ptr<Transport> transport;
  if (ext.simulate) {
    std::string error;
    // A drive set is a small text: a directory, FIFO, device or huge file is refused unread.
    if (!ext.simulateFile.empty() && !ReadRegularFile(ext.simulateFile, kMaxDriveSetFile, error)) {
      std::cerr << "trevlomax: cannot start the emulated drives: " << error << "\n";
      return 2;
    }
    transport = MakeEmulatedTransport(ext.simulateFile, carried, system, error);
    if (!transport) {
      std::cerr << "trevlomax: cannot start the emulated drives: " << error << "\n";
      return 2;
    }
  } else {
    transport = MakeSgTransport();
  }
  if (!ext.traceFile.empty()) {
    // Refused here, before any drive is seen: a symbolic link, another user's file, a device.
    std::string error;
    const int probe = OpenForWriting(ext.traceFile, WriteOpen::kAppend, error);
    if (probe < 0) {
      std::cerr << "trevlomax: the trace file is refused: " << error << "\n";
      return 2;
    }
    ::close(probe);
  }

  RunConfig config;
  config.args = args;
  config.form.package = carried;
  config.form.transport = transport.get();
  config.form.system = &system;
  config.form.traceFile = ext.traceFile;
  config.form.writePhaseGuard = &signalGuard;
  config.form.inhibitor = inhibitor;
  config.signalGuard = &signalGuard;
  config.logRoot = EnvironmentPath("TREVLOMAX_LOG_ROOT", "/");
  config.lockDir = EnvironmentPath("TREVLOMAX_LOCK_DIR", DefaultLockDirectory());

  std::unique_ptr<FrontEnd> frontEnd;
  if (!ext.console && gui.usable && gui.make && gui.usable()) frontEnd = gui.make(argc, argv);
  if (!frontEnd) frontEnd = std::make_unique<ConsoleFrontEnd>(std::cin, std::cout, std::cerr);
  return RunApplication(config, *frontEnd);
}

}  // namespace trevlomax
