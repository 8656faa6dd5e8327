/*
 * Builds one journal line from the outcome, the exit code and a clause per recorded drive, giving
 * its address, node, identity and versions.
 */
#include "report/journal.h"

#include <cstdio>

namespace trevlomax {

std::string JournalSummary(Outcome outcome, int32_t exitCode, const RunRecord& record) {
  std::string line = std::string("outcome ") + OutcomeName(outcome) + ", exit code " + std::to_string(exitCode);
  for (const DriveRecord& d : record.drives) {
    char address[8];
    // The address is 16 bits, so four hex digits and the terminator fit the buffer: adapter 1,
    // target 2 gives "0102".
    std::snprintf(address, sizeof address, "%04x", d.address);
    line += std::string("; drive ") + address + (d.node.empty() ? "" : " (" + d.node + ")") + " " + d.vendor + " " +
            d.product + " " + (d.revisionBefore.empty() ? "?" : d.revisionBefore);
    // The arrow appears only when the last identity read differs from the first, as in "1.00 ->
    // 1.02".
    if (d.revisionAfter != d.revisionBefore) line += " -> " + d.revisionAfter;
    if (d.updated) line += " updated";
  }
  return line;
}

}  // namespace trevlomax
