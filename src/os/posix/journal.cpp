/*
 * Sends one JournalLine to the systemd journal as one structured entry; the return value of
 * sd_journal_send is not checked.
 */
#include "os/posix/journal.h"

#include <syslog.h>
#include <systemd/sd-journal.h>

namespace trevlomax {

void SendToJournal(const JournalLine& line) {
  // The trailing nullptr ends the field list.
  sd_journal_send("MESSAGE=%s", line.message.c_str(), "PRIORITY=%d", line.failed ? LOG_ERR : LOG_INFO,
                  "SYSLOG_IDENTIFIER=trevlomax", "TREVLOMAX_OUTCOME=%s", line.outcome.c_str(),
                  "TREVLOMAX_EXIT_CODE=%d", static_cast<int>(line.exitCode), nullptr);
}

}  // namespace trevlomax
