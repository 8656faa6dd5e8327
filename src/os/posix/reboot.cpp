#include <iostream>

#include "os/posix/restart_command.h"
#include "os/real_system.h"

namespace trevlomax {

void RealSystem::RequestReboot() {
  // Orderly: the service manager stops services and syncs disks; never reboot(2) directly.
  RequestRestart({"systemctl", "reboot"}, std::cerr);
}

}  // namespace trevlomax
