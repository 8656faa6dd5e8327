// Before the first byte of the image: the fresh identity read, the check that the firmware
// belongs to the drive, and the version comparison with its two questions.
#include <algorithm>
#include <string>

#include "command/inquiry.h"
#include "models/model_table.h"
#include "models/version_number.h"
#include "run/texts.h"
#include "update/update_steps.h"

namespace trevlomax::update {

bool ReadDriveIdentity(Session& session) {
  CommandLayer& cmd = session.command;
  // A failed or short read refreshes nothing: the values are those of the last good read.
  if (!cmd.InquiryDelivering(inquiry::kAnswerLength, inquiry::kVendorForm, inquiry::Revision + inquiry::RevisionSize))
    return false;
  const uint8_t* revision = cmd.TransferBuffer.data() + inquiry::Revision;
  std::copy_n(revision, inquiry::RevisionSize, session.update.revisionBefore.begin());
  session.update.revisionBeforeRead = true;
  session.discovery.DriveMajorChar = static_cast<char>(revision[0]);
  session.discovery.DriveSeparatorChar = static_cast<char>(revision[1]);
  session.update.DriveVersionNumber = VersionNumber(revision, session.package.ModelCode());
  return true;
}

Step RefuseUnreadIdentity(Session& session) {
  // The checks would compare another drive's revision: this drive is not written.
  NoteOnStderr(session, "the revision of the drive " + session.command.SelectedDriveName() +
                            " could not be read; it is not updated");
  session.exitCode = kExitErrorMessage;
  ShowInformation(session, texts::kFirmwareDoesNotMatch);
  session.window.UnlockCloseButton();
  ShutDownApplication(session);
  return Step::Ended;
}

Step CheckPackageAndVersion(Session& session, uint8_t driveIndex) {
  const DiscoveryState& d = session.discovery;
  if (!IsThreeDigitModel(session.package.ModelCode()) && d.PackageMajorChar != d.DriveMajorChar) {
    session.exitCode = kExitErrorMessage;
    ShowInformation(session, texts::kFirmwareDoesNotMatch);
    session.window.UnlockCloseButton();
    ShutDownApplication(session);
    return Step::Ended;
  }
  if (d.PackageSeparatorChar != d.DriveSeparatorChar) return Step::Continue;

  // The version discovery found for this drive (its own member, in a compressed package).
  const uint8_t package = d.PackageVersionOf[driveIndex];
  const uint8_t drive = session.update.DriveVersionNumber;
  const VersionQuestion asked = VersionQuestionFor(package, drive);
  const char* question = asked == VersionQuestion::Older  ? texts::kOlderQuestion
                         : asked == VersionQuestion::Same ? texts::kSameQuestion
                                                          : nullptr;
  // No is the default: one Enter must not write the same or an older version again.
  if (question == nullptr || AskYesNo(session, question, texts::kCaption, Answer::No)) return Step::Continue;

  // The user declined: an ordinary ending, the exit code stays as it is.
  session.window.UnlockCloseButton();
  ShutDownApplication(session);
  return Step::Ended;
}

}  // namespace trevlomax::update
