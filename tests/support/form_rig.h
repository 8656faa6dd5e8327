#pragma once
// A main window made on a test package, a scripted transport and the virtual clock.
#include <functional>
#include <memory>
#include <vector>

#include "core/virtual_clock.h"
#include "front/front_end.h"
#include "support/scripted_transport.h"
#include "support/test_package.h"

namespace trevlomax::testing {

struct FormRig {
  explicit FormRig(PackageRecipe recipe = {}) : record(MakeRecord(recipe, std::vector<uint8_t>(64, 0))) {
    context.package = PackageView{record.data()};
    context.transport = &transport;
    context.system = &clock;
    // Opens the transport (so there is something to release) and leaves the window as designed.
    context.discover = [](Session& s) { s.command.InitAspiTransport(); };
  }

  std::vector<uint8_t> record;
  ScriptedTransport transport;
  VirtualClock clock;
  FormContext context;
};

}  // namespace trevlomax::testing
