/*
 * Free helpers over a Session: a sleep that keeps the window responsive, notes and warnings on the
 * error stream and in the command trace, and shutdown.
 */
#include "run/session.h"

#include <iostream>

namespace trevlomax {

void PumpingSleep(Session& session, int32_t ms) {
  while (ms > 0) {
    // Example: 2500 ms sleeps 1000, processes events, sleeps 1000, processes events, then sleeps
    // 500; zero or negative ms does nothing.
    if (ms <= 1000) {
      session.system.SleepMs(static_cast<uint32_t>(ms));
      return;
    }
    session.system.SleepMs(1000);
    ms -= 1000;
    session.window.ProcessEvents();
  }
}

std::ostream* Session::DefaultErrorStream() { return &std::cerr; }

void NoteOnStderr(Session& session, const std::string& text) {
  if (session.errorStream) *session.errorStream << "trevlomax: " << text << std::endl;
}

void Warn(Session& session, const std::string& text) {
  NoteOnStderr(session, "warning: " + text);
  // The trace line has no "trevlomax: " prefix.
  session.command.TraceNote("warning: " + text);
}

void ShutDownApplication(Session& session) {
  session.command.ReleaseTransport();
  session.window.RequestTermination();
}

}  // namespace trevlomax
