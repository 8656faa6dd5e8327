/*
 * Builds the Linux drive pieces on SG_IO and sysfs helpers. The no-drive cause is gathered only
 * when the returned function is called, by inspecting "/dev", and left-off media polling is
 * restored from the lock directory's record against "/sys".
 */
#include "app/drive_access.h"
#include "command/sg/sg_access.h"
#include "command/sg/sg_transport.h"
#include "os/posix/sysfs_media_polling.h"

namespace trevlomax {

std::unique_ptr<Transport> MakeDeviceTransport() { return MakeSgTransport(); }

std::function<std::string()> NoDriveCauseFinder() {
  return [] {
    std::unique_ptr<SgDeviceOps> ops = MakeLinuxSgOps();
    return SgAccessCause(GatherSgAccessFacts(*ops, "/dev"));
  };
}

std::unique_ptr<MediaPolling> MakeDeviceMediaPolling(const std::filesystem::path& lockDir) {
  return std::make_unique<SysfsMediaPolling>(lockDir);
}

bool RestoreLeftDeviceMediaPolling(const std::filesystem::path& lockDir, std::string& reason) {
  return RestoreLeftMediaPolling(lockDir, reason, "/sys");
}

}  // namespace trevlomax
