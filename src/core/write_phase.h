#pragma once
// Ports for the write phase of an update: from the first command that carries image bytes until
// the completion of the last drive. Implemented by the application (signals held, sleep and
// shutdown blocked, the kernel's media polling held off); tests give fakes. Without them a run
// holds nothing.
#include <cstdint>
#include <string>

namespace trevlomax {

class WritePhaseGuard {
 public:
  virtual ~WritePhaseGuard() = default;
  // From now on a terminating signal is held until the run reaches a point where nothing is
  // being written.
  virtual void Begin() = 0;
  // The write phase is over; `exitCode` is the run's ExitCode at this point, the exit code of a
  // signal that arrives from now on.
  virtual void End(int32_t exitCode) = 0;
  // The name of the first signal held since Begin ("SIGTERM"), empty when none.
  virtual std::string HeldSignal() = 0;
};

// Blocks sleep, shutdown and lid-switch handling while drives are written.
class Inhibitor {
 public:
  virtual ~Inhibitor() = default;
  // False, with a one-line reason, when no lock can be had (no logind, no system bus).
  virtual bool Take(std::string& reason) = 0;
  virtual void Release() = 0;
};

// How a drive's media polling stands after HoldOff.
enum class PollingHold {
  SwitchedOff,  // it was on and is off now (the kernel polls once more as it is switched)
  AlreadyOff,   // nothing polled it, or this run holds it off already: nothing was changed
  Refused,      // it could not be switched off; the drive stays as it was
};

// Keeps the kernel's own media-change polling away from one drive: those commands take another
// way than ours, so holding the drive's node does not stop them.
class MediaPolling {
 public:
  virtual ~MediaPolling() = default;
  // Switches the polling of the drive behind `node` off until Restore; Refused with a one-line
  // reason when it cannot be done.
  virtual PollingHold HoldOff(const std::string& node, std::string& reason) = 0;
  // Puts back what HoldOff changed; nothing when nothing is held, so a second call is harmless.
  // False, with a one-line reason, when a value could not be written back.
  virtual bool Restore(std::string& reason) = 0;
};

}  // namespace trevlomax
