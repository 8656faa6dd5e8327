/*
 * Session helpers: a long wait that keeps the window responsive, and the shutdown sequence.
 */
#include "core/session.h"

namespace trevlomax {

void PumpingSleep(Session& session, int32_t ms) {
  while (ms > 0) {
    // 2500 ms sleeps 1000, processes events, sleeps 1000, processes events, then sleeps 500; zero
    // or negative waits nothing.
    if (ms <= 1000) {
      session.system.SleepMs(static_cast<uint32_t>(ms));
      return;
    }
    session.system.SleepMs(1000);
    ms -= 1000;
    session.window.ProcessEvents();
  }
}

void ShutDownApplication(Session& session) {
  // The transport goes first, so it is released before the window starts ending the run.
  session.command.ReleaseTransport();
  session.window.RequestTermination();
}

}  // namespace trevlomax
