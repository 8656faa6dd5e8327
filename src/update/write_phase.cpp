// The write phase: signals held and sleep blocked from the first command that carries image bytes
// until the last drive's completion, and what a held signal does once a drive is finished. The
// kernel's media polling is held off from the drive's claim instead: switching it off makes the
// kernel poll once at once, and that poll must reach the drive before the image does.
#include "run/texts.h"
#include "update/update_steps.h"

namespace trevlomax::update {

namespace {
constexpr int32_t kPollingSettleMs = 250;
}  // namespace

void BeginWritePhase(Session& session) {
  UpdateState& u = session.update;
  if (u.writePhase) return;
  u.writePhase = true;
  // The count of the drive before is gone, and the time counts from here.
  session.transfer.Begin();
  if (session.writePhaseGuard) session.writePhaseGuard->Begin();
  if (session.inhibitor) {
    std::string reason;
    u.inhibitorHeld = session.inhibitor->Take(reason);
    if (!u.inhibitorHeld && !u.inhibitorRefusalNoted)
      NoteOnStderr(session, "note: sleep and shutdown are not blocked during the update (" + reason + ")");
    u.inhibitorRefusalNoted = u.inhibitorRefusalNoted || !u.inhibitorHeld;
  }
  session.window.WritePhaseStarted();
}

void EndWritePhase(Session& session) { EndWritePhase(session, session.exitCode); }

void EndWritePhase(Session& session, int32_t exitCodeForSignal) {
  UpdateState& u = session.update;
  if (u.writePhase) {
    u.writePhase = false;
    if (session.writePhaseGuard) session.writePhaseGuard->End(exitCodeForSignal);
    if (u.inhibitorHeld) session.inhibitor->Release();
    u.inhibitorHeld = false;
  }
  // Also when no write phase began: the polling was held off at the claim, before any question.
  RestoreMediaPolling(session);
}

void HoldOffMediaPolling(Session& session) {
  UpdateState& u = session.update;
  if (!session.mediaPolling || u.mediaPollingHeld) return;
  const std::string node = session.command.SelectedDriveNode();
  std::string reason;
  const PollingHold hold = session.mediaPolling->HoldOff(node, reason);
  u.mediaPollingHeld = hold != PollingHold::Refused;
  // Switching the polling off makes the kernel poll the drive once, at once, from a worker of its
  // own: that poll is given time to reach the drive now, a few commands ahead of the image, and
  // not in the middle of it.
  if (hold == PollingHold::SwitchedOff) PumpingSleep(session, kPollingSettleMs);
  if (u.mediaPollingHeld || u.mediaPollingRefusalNoted) return;
  u.mediaPollingRefusalNoted = true;
  NoteOnStderr(session, "note: the kernel's media polling of " + (node.empty() ? std::string("the drive") : node) +
                            " could not be switched off during the update (" + reason +
                            "); it may send its own commands to the drive while it is written");
}

void RestoreMediaPolling(Session& session) {
  UpdateState& u = session.update;
  if (!u.mediaPollingHeld) return;
  u.mediaPollingHeld = false;
  std::string reason;
  if (!session.mediaPolling->Restore(reason))
    NoteOnStderr(session, "note: the kernel's media polling could not be switched back on (" + reason + ")");
}

Step StopForHeldSignal(Session& session, uint8_t drivesLeft) {
  if (!session.writePhaseGuard) return Step::Continue;
  const std::string signal = session.writePhaseGuard->HeldSignal();
  if (signal.empty()) return Step::Continue;
  std::string text = signal + " arrived while the firmware was being written; the drive was finished first and the run "
                              "ends here, without the restart question";
  if (drivesLeft > 0) {
    // Drives the run was asked to update were left alone: not a success.
    text += "; " + std::to_string(drivesLeft) + " accepted drive(s) not updated";
    session.exitCode = kExitErrorMessage;
  }
  NoteOnStderr(session, text);
  EndWritePhase(session);
  session.window.SetUpdateTimerEnabled(false);
  ShutDownApplication(session);
  return Step::Ended;
}

Step ClaimDrive(Session& session) {
  std::string detail;
  switch (session.command.ClaimSelectedDrive(detail)) {
    case DriveClaim::Exclusive:
      HoldOffMediaPolling(session);
      return Step::Continue;
    case DriveClaim::Shared:
      NoteOnStderr(session, "note: " + detail + "; the update goes on without exclusive use");
      HoldOffMediaPolling(session);
      return Step::Continue;
    case DriveClaim::HeldByOther: break;
    case DriveClaim::Gone:
      NoteOnStderr(session, detail + "; nothing was sent to the drive");
      return EndWithError(session, texts::kDriveGone, kExitErrorMessage, true);
  }
  NoteOnStderr(session, detail + "; nothing was sent to the drive");
  return EndWithError(session, texts::kDriveInUse, kExitErrorMessage, true);
}

}  // namespace trevlomax::update
