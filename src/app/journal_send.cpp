/*
 * Sends one run summary to the systemd journal. Failed or interrupted runs go at error priority
 * and others at info, with the outcome and exit code in fields of their own.
 */
#include <syslog.h>
#include <systemd/sd-journal.h>

#include "app/journal.h"

namespace trevlomax {

void SendToJournal(const std::string& summary, Outcome outcome, int32_t exitCode) {
  const bool bad = outcome == Outcome::Error || outcome == Outcome::Interrupted;
  // The variadic field list of sd_journal_send must end with a null pointer.
  sd_journal_send("MESSAGE=%s", summary.c_str(), "PRIORITY=%d", bad ? LOG_ERR : LOG_INFO,
                  "SYSLOG_IDENTIFIER=trevlomax", "TREVLOMAX_OUTCOME=%s", OutcomeName(outcome),
                  "TREVLOMAX_EXIT_CODE=%d", static_cast<int>(exitCode), nullptr);
}

}  // namespace trevlomax
