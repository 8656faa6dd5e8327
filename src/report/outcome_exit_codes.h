#pragma once
// --exit-codes=outcome: one exit code per result-record outcome, so that a deployment tool that
// reads nothing but the code can tell retry, reboot and failure apart. The numbers are the ones
// Windows deployment tools already act on; their low 8 bits are distinct too, so a Linux shell
// can tell them apart as well.
#include <cstdint>

#include "report/run_record.h"

namespace trevlomax {

enum class ExitCodeMode : uint8_t { Default, Outcome };

inline constexpr int32_t kOutcomeUpdated = 3010;            // done; a restart completes it
inline constexpr int32_t kOutcomeUpToDate = 0;              // the drive already has this or newer firmware
inline constexpr int32_t kOutcomeDeclined = 1602;           // cancelled by the user
inline constexpr int32_t kOutcomeNoDrive = 1633;            // nothing here this package can go on
inline constexpr int32_t kOutcomeNoCompatibleDrive = 1642;  // the drive to be updated is not here
inline constexpr int32_t kOutcomeBusy = 1618;               // another run is in progress: retry later
inline constexpr int32_t kOutcomeError = 1603;              // failed
inline constexpr int32_t kOutcomeInterrupted = 1604;        // stopped before anything was written, or killed

int32_t OutcomeExitCode(Outcome outcome);

// The code a run ends with in `mode`: `exitCode` itself, or its outcome's.
inline int32_t ExitCodeIn(ExitCodeMode mode, Outcome outcome, int32_t exitCode) {
  return mode == ExitCodeMode::Outcome ? OutcomeExitCode(outcome) : exitCode;
}

}  // namespace trevlomax
