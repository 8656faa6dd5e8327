#pragma once
// One line in the system journal (when there is one), with the outcome and the exit code as
// fields of their own. Linked into the installed executable only: the statically linked console
// build has no libsystemd. A missing journal is not an error.
#include <cstdint>
#include <string>

namespace trevlomax {

struct JournalLine {
  std::string message;
  bool failed = false;       // logged as an error rather than as information
  std::string outcome;       // the outcome's name, e.g. "updated"
  int32_t exitCode = 0;
};

void SendToJournal(const JournalLine& line);

}  // namespace trevlomax
