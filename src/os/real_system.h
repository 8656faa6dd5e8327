#pragma once
// The System port on the real machine: the steady clock, and the restart asked of the operating
// system (Linux: `systemctl reboot`, posix/reboot.cpp; Windows: ExitWindowsEx, win32/reboot.cpp).
#include "core/system.h"

namespace trevlomax {

class RealSystem : public System {
 public:
  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  bool WaitFor(Completion& completion, uint32_t ms) override;
  void RequestReboot() override;
};

}  // namespace trevlomax
