#pragma once
// From the process's arguments to RunApplication: the extensions, the carried package check,
// the transport, and the choice between the window and the terminal.
#include <functional>
#include <memory>

#include "app/front_end.h"
#include "core/write_phase.h"
#include "package/package.h"

namespace trevlomax {

struct GuiHooks {
  // True when a window can be shown (a display, or a usable QT_QPA_PLATFORM).
  std::function<bool()> usable;
  std::function<std::unique_ptr<FrontEnd>(int& argc, char** argv)> make;
};

// The whole program; `gui` is empty in a build without Qt, `inhibitor` null in one without
// libsystemd.
int AppMain(int argc, char** argv, const PackageView& carried, const GuiHooks& gui, Inhibitor* inhibitor);

}  // namespace trevlomax
