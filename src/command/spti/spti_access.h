#pragma once
// Why no drive can be reached over SPTI: the run lacks the administrators' rights, or no device
// path opens at all. Asked when the run found nothing to update; a run that could open a drive
// has no such cause (the drive was found and judged, which says enough).
#include <string>
#include <vector>

#include "command/spti/spti_device_ops.h"

namespace trevlomax {

struct SptiAccessFacts {
  std::vector<std::string> paths;  // the device paths tried
  int openedCount = 0;             // paths that opened
  bool elevated = false;           // the run holds the administrators' rights
};

// The cause in one line, or empty when access is not what stops the run.
std::string SptiAccessCause(const SptiAccessFacts& facts);

// Opens and closes each path again; nothing is sent.
SptiAccessFacts GatherSptiAccessFacts(SptiDeviceOps& ops, const std::vector<std::string>& paths, bool elevated);

}  // namespace trevlomax
