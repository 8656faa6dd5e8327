// Placeholder until the emulated drives land.
#include "command/emulated/emulated_factory.h"

namespace trevlomax {

std::unique_ptr<Transport> MakeEmulatedTransport(const std::string&, const PackageView&, System&,
                                                 std::string& error) {
  error = "emulated drives are not available in this build";
  return nullptr;
}

}  // namespace trevlomax
