// The frame of the update procedure: lock the window, one pass per accepted drive (last accepted
// first), the transfer protocol of the package's model family, then the end of the run.
#include "update/update.h"

#include "run/texts.h"
#include "update/families/family_protocol.h"
#include "update/update_steps.h"

namespace trevlomax {

namespace {

using update::Step;

// Ends the write phase and puts back the drive's media polling when the procedure leaves,
// whatever way it leaves.
class WritePhaseEnd {
 public:
  explicit WritePhaseEnd(Session& session) : session_(session) {}
  ~WritePhaseEnd() { update::EndWritePhase(session_); }
  WritePhaseEnd(const WritePhaseEnd&) = delete;
  WritePhaseEnd& operator=(const WritePhaseEnd&) = delete;

 private:
  Session& session_;
};

// Selects the drive by its position in the drive list; every command of the pass goes to it.
void SelectDrive(Session& session, uint8_t driveIndex) {
  session.window.SetDriveSelection(driveIndex);
  const int selected = session.window.DriveSelection();
  // A list without an item at that position would leave no drive selected: address the accepted
  // drive itself rather than an index outside the drive table.
  session.command.SelectedDrive =
      (selected >= 0 && selected < static_cast<int>(kMaxDrives)) ? static_cast<uint8_t>(selected) : driveIndex;
}

Step Transfer(Session& session) {
  if (const FamilyProtocol* protocol = ProtocolOf(session.package.ModelCode()))
    return update::TransferWith(session, *protocol);
  // The run stops here with the buttons left disabled; the close box comes back so that the
  // user can still end the program.
  ShowPlainMessage(session, texts::kNotSupported);
  session.exitCode = kExitErrorMessage;
  session.window.UnlockCloseButton();
  return Step::Ended;
}

Step RunPass(Session& session) {
  DiscoveryState& d = session.discovery;
  const uint8_t driveIndex = d.UpdateList[d.UpdateCount - 1];
  --d.UpdateCount;

  session.progress.SetEnabled(true);
  SelectDrive(session, driveIndex);
  if (update::ClaimDrive(session) == Step::Ended) return Step::Ended;
  session.update.memberDecoded = false;
  session.update.revisionBeforeRead = false;
  const bool identityRead = update::ReadDriveIdentity(session);
  if (!d.BootStateFound) {
    if (!identityRead) return update::RefuseUnreadIdentity(session);
    if (update::CheckPackageAndVersion(session, driveIndex) == Step::Ended) return Step::Ended;
  }
  if (FamilyOf(session.package.ModelCode()) != ModelFamily::None) update::BeginWritePhase(session);
  if (Transfer(session) == Step::Ended) return Step::Ended;
  if (update::CompleteDrive(session) == Step::Ended) return Step::Ended;
  if (update::StopForHeldSignal(session, d.UpdateCount) == Step::Ended) return Step::Ended;
  // Nothing is written between two drives (the next one is claimed and may be asked its version
  // question): a signal now ends the run at once, and a drive left alone is not a success.
  update::EndWritePhase(session, d.UpdateCount > 0 ? kExitErrorMessage : session.exitCode);
  return Step::Continue;
}

}  // namespace

void RunUpdateProcedure(Session& session) {
  WritePhaseEnd writePhaseEnd(session);
  Window& w = session.window;
  w.SetFlashEnabled(false);
  w.SetExitEnabled(false);
  w.LockCloseButton();
  w.SetUpdateTimerEnabled(true);

  DiscoveryState& d = session.discovery;
  if (d.UpdateCount > d.UpdateList.size()) d.UpdateCount = static_cast<uint8_t>(d.UpdateList.size());
  if (d.UpdateCount == 0) {
    update::EndWithError(session, texts::kDeviceDoesNotMatch, kExitErrorMessage, false);
    return;
  }
  const uint8_t passes = d.UpdateCount;
  for (uint8_t pass = 0; pass < passes; ++pass)
    if (RunPass(session) == Step::Ended) return;
  // Nothing is written any more: the restart question can be interrupted again.
  update::EndWritePhase(session);
  update::EndOfRun(session);
}

}  // namespace trevlomax
