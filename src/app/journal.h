#pragma once
// One summary line per run in the system journal (when there is one): outcome, exit code, the
// drives and their versions.
#include <cstdint>
#include <string>

#include "app/run_record.h"

namespace trevlomax {

std::string JournalSummary(Outcome outcome, int32_t exitCode, const RunRecord& record);

// (journal_send.cpp, linked into the installed executable only: the statically linked console
// build has no libsystemd.) Sends the line with the outcome and exit code as fields of their own; a missing journal is
// not an error.
void SendToJournal(const std::string& summary, Outcome outcome, int32_t exitCode);

}  // namespace trevlomax
