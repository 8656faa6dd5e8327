#pragma once
// From the process's arguments to RunApplication: the extensions, the carried package check,
// the transport, and the choice between the window and the terminal.
#include <functional>
#include <memory>

#include "core/write_phase.h"
#include "front/front_end.h"
#include "package/package.h"
#include "report/run_record.h"

namespace trevlomax {

struct GuiHooks {
  // True when a window can be shown (a display, or a usable QT_QPA_PLATFORM).
  std::function<bool()> usable;
  std::function<std::unique_ptr<FrontEnd>(int& argc, char** argv)> make;
  // Where the run's summary line goes (the system journal); empty: nowhere.
  using JournalSend = std::function<void(const std::string& summary, Outcome outcome, int32_t exitCode)>;
  JournalSend journal;
};

// The whole program; `gui` is empty in a build without Qt, `inhibitor` null in one without
// libsystemd.
int AppMain(int argc, char** argv, const PackageView& carried, const GuiHooks& gui, Inhibitor* inhibitor);

}  // namespace trevlomax
