// Completion of one drive (wait, success, the new name in the list) and the end of the run
// (silent end, or the restart question).
#include "core/printable.h"
#include <algorithm>
#include <string>

#include "command/inquiry.h"
#include "run/boot_state.h"
#include "run/texts.h"
#include "update/families/family_protocol.h"
#include "update/update_steps.h"

namespace trevlomax::update {

namespace {

constexpr uint32_t kThroughRevision = inquiry::Revision + inquiry::RevisionSize;

bool IdentityRead(CommandLayer& cmd) {
  return cmd.InquiryDelivering(inquiry::kAnswerLength, inquiry::kStandardForm, kThroughRevision);
}

// The standard identity read of the completion: at once, or after a second up to three more.
// True when one of them answered with the revision.
bool ReadIdentityAfterUpdate(Session& session, bool& answeredAtOnce) {
  CommandLayer& cmd = session.command;
  answeredAtOnce = IdentityRead(cmd);
  if (answeredAtOnce) return true;
  // The drive may still be restarting: give it a second, then three more tries.
  PumpingSleep(session, 1000);
  for (int attempt = 0; attempt < 3; ++attempt)
    if (IdentityRead(cmd)) return true;
  return false;
}

enum class RevisionAfter { AsSent, Unchanged, Other };

// A drive that still runs the revision it had before has not taken the image; one that runs
// another revision than the one sent is still working, but the person running the tool should
// know.
RevisionAfter JudgeRevisionAfter(Session& session) {
  const uint8_t* revision = session.command.TransferBuffer.data() + inquiry::Revision;
  const std::string found = EscapedDriveText(std::string_view(reinterpret_cast<const char*>(revision), inquiry::RevisionSize));
  const UpdateState& u = session.update;
  const bool unchanged =
      u.revisionBeforeRead && std::equal(u.revisionBefore.begin(), u.revisionBefore.end(), revision);
  // A member's version has two digits: those after the point of a revision.
  const bool asSent =
      u.memberDecoded
          ? static_cast<uint8_t>((revision[2] - '0') * 10 + (revision[3] - '0')) == u.memberVersion
          : found == session.package.FirmwareVersion();
  if (asSent) return RevisionAfter::AsSent;
  if (unchanged) return RevisionAfter::Unchanged;
  std::string sent = std::to_string(u.memberVersion);
  if (!u.memberDecoded) sent = std::string("\"").append(session.package.FirmwareVersion()).append("\"");
  Warn(session, "the drive reports revision \"" + found + "\" after the update; the firmware sent has version " + sent);
  return RevisionAfter::Other;
}

}  // namespace

Step CompleteDrive(Session& session) {
  CommandLayer& cmd = session.command;
  ProgressState& bar = session.progress;
  cmd.LongCommandMode = false;
  bar.SetPosition(bar.Get().maximum * 4 / 5);
  if (!WaitWhileUnitAttention(session)) return EndFlashMayError(session);
  bar.SetPosition(bar.Get().maximum);

  // Success is shown only once the drive has answered and is not in its boot or safe state.
  bool answeredAtOnce = false;
  if (!ReadIdentityAfterUpdate(session, answeredAtOnce) ||
      IdentityShowsBootState(cmd.TransferBuffer.data(), session.package.ModelCode()))
    return EndFlashMayError(session);
  if (JudgeRevisionAfter(session) == RevisionAfter::Unchanged) {
    NoteOnStderr(session, "the drive " + cmd.SelectedDriveName() +
                              " still reports the revision it had before the update: it has not taken the firmware");
    return EndFlashMayError(session);
  }
  Window& w = session.window;
  w.SetStatusText(texts::kStatusSuccessful);
  if (answeredAtOnce) {
    w.SetDriveItemText(cmd.SelectedDrive, inquiry::DriveNameText(cmd.TransferBuffer.data()));
    w.SetDriveSelection(cmd.SelectedDrive);
    w.FocusDriveList();
  }
  return Step::Continue;
}

void EndOfRun(Session& session) {
  session.window.SetUpdateTimerEnabled(false);
  if (session.silentMode) {
    session.exitCode = kExitSuccess;
    session.window.RequestTermination();
    return;
  }
  if (!AskYesNo(session, texts::kRestartQuestion, texts::kRestartCaption, Answer::No)) {
    ShutDownApplication(session);
    return;
  }
  session.exitCode = kExitRestart;
  ShutDownApplication(session);
  // Nothing is deleted before the restart: the transport is the kernel's, not a file of ours.
  // The application asks for the reboot once its logs are written and closed.
  session.rebootRequested = true;
}

}  // namespace trevlomax::update
