#include "app/drive_access.h"
#include "command/sg/sg_access.h"
#include "command/sg/sg_transport.h"

namespace trevlomax {

std::unique_ptr<Transport> MakeDeviceTransport() { return MakeSgTransport(); }

std::function<std::string()> NoDriveCauseFinder() {
  return [] {
    std::unique_ptr<SgDeviceOps> ops = MakeLinuxSgOps();
    return SgAccessCause(GatherSgAccessFacts(*ops, "/dev"));
  };
}

}  // namespace trevlomax
