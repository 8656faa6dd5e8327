#include "report/run_record.h"

#include <algorithm>

#include "run/exit_codes.h"

namespace trevlomax {

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Updated: return "updated";
    case Outcome::UpToDateDeclined: return "up-to-date-declined";
    case Outcome::Declined: return "declined";
    case Outcome::NoDrive: return "no-drive";
    case Outcome::NoCompatibleDrive: return "no-compatible-drive";
    case Outcome::Busy: return "busy";
    case Outcome::Error: return "error";
    case Outcome::Interrupted: return "interrupted";
  }
  return "error";
}

// The first that applies wins. A run that found nothing to write to ends, when silent, on the
// procedure's own error message: the script is told what was missing rather than "error".
Outcome ClassifyRun(const RunRecord& record, int32_t exitCode, const RunEnding& ending) {
  if (ending.busy) return Outcome::Busy;
  if (!ending.signal.empty()) return Outcome::Interrupted;
  if (ending.exception) return Outcome::Error;
  const bool failed = exitCode != kExitSuccess && exitCode != kExitRestart;
  const bool anyUpdated =
      std::any_of(record.drives.begin(), record.drives.end(), [](const DriveRecord& d) { return d.updated; });
  if (!anyUpdated) {
    if (record.drives.empty() || record.noDeviceShown) return Outcome::NoDrive;
    if (record.noCompatibleDrive) return Outcome::NoCompatibleDrive;
  }
  if (failed) return Outcome::Error;
  if (anyUpdated) return Outcome::Updated;
  if (record.versionDeclined) return Outcome::UpToDateDeclined;
  if (record.adminDeclined) return Outcome::Declined;
  // A window closed, Exit pressed, or the terminal's prompt left: the update was not asked for.
  return Outcome::Declined;
}

}  // namespace trevlomax
