#pragma once
// One summary line per run for the system journal (when there is one): outcome, exit code, the
// drives and their versions. Sent by os/posix/journal.h in the installed executable only.
#include <cstdint>
#include <string>

#include "report/run_record.h"

namespace trevlomax {

std::string JournalSummary(Outcome outcome, int32_t exitCode, const RunRecord& record);

}  // namespace trevlomax
