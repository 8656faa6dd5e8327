/*
 * Maps each run outcome to the exit code deployment tools act on, one case per enumerator.
 */
#include "report/outcome_exit_codes.h"

namespace trevlomax {

int32_t OutcomeExitCode(Outcome outcome) {
  switch (outcome) {
    case Outcome::Updated: return kOutcomeUpdated;
    case Outcome::UpToDateDeclined: return kOutcomeUpToDate;
    case Outcome::Declined: return kOutcomeDeclined;
    case Outcome::NoDrive: return kOutcomeNoDrive;
    case Outcome::NoCompatibleDrive: return kOutcomeNoCompatibleDrive;
    case Outcome::Busy: return kOutcomeBusy;
    case Outcome::Error: return kOutcomeError;
    case Outcome::Interrupted: return kOutcomeInterrupted;
  }
  // Reached only for a value outside the enumeration, such as one cast from an integer, which
  // counts as a failure.
  return kOutcomeError;
}

}  // namespace trevlomax
