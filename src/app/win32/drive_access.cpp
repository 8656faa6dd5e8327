#include "app/drive_access.h"

#include <cstdlib>

#include "command/spti/spti_access.h"
#include "command/spti/spti_decisions.h"
#include "command/spti/spti_transport.h"
#include "core/win32_owner.h"

namespace trevlomax {

std::unique_ptr<Transport> MakeDeviceTransport() { return MakeSptiTransport(); }

// The same paths the transport tries, opened again: a cause only when none of them opens.
std::function<std::string()> NoDriveCauseFinder() {
  return [] {
    std::unique_ptr<SptiDeviceOps> ops = MakeWin32SptiOps();
    return SptiAccessCause(
        GatherSptiAccessFacts(*ops, spti::DevicePaths(std::getenv(kSptiDevicesVariable)), RunningElevated()));
  };
}

// The kernel's media polling is a Linux matter.
std::unique_ptr<MediaPolling> MakeDeviceMediaPolling(const std::filesystem::path&) { return nullptr; }

bool RestoreLeftDeviceMediaPolling(const std::filesystem::path&, std::string&) { return true; }

}  // namespace trevlomax
