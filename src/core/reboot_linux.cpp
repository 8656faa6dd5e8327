#include <cstdlib>

#include "core/system.h"

namespace trevlomax {

void RealSystem::RequestReboot() {
  // Orderly: the service manager stops services and syncs disks; never reboot(2) directly.
  int rc = std::system("systemctl reboot");
  (void)rc;
}

}  // namespace trevlomax
