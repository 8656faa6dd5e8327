/*
 * Explains in one line why no SPTI drive could be reached. GatherSptiAccessFacts reopens each path
 * only to count how many open, and SptiAccessCause turns that count, the elevation flag and the
 * path list into the message.
 */
#include "command/spti/spti_access.h"

namespace trevlomax {

std::string SptiAccessCause(const SptiAccessFacts& facts) {
  // One path opening is enough to rule out access as the cause.
  if (facts.openedCount > 0) return {};
  if (!facts.elevated) return "the drives can be opened only by a program run as administrator";
  if (facts.paths.size() == 1) return "no CD/DVD drive (" + facts.paths.front() + ") could be opened";
  // A list starting at \\.\CdRom0, as the default one does, is named by its first path alone
  // instead of listing every path.
  if (!facts.paths.empty() && facts.paths.front() == "\\\\.\\CdRom0")
    return "no CD/DVD drive (\\\\.\\CdRom0 and on) could be opened";
  std::string list;
  for (const std::string& path : facts.paths) list += (list.empty() ? "" : ", ") + path;
  return "no CD/DVD drive (" + list + ") could be opened";
}

SptiAccessFacts GatherSptiAccessFacts(SptiDeviceOps& ops, const std::vector<std::string>& paths, bool elevated) {
  SptiAccessFacts facts;
  facts.paths = paths;
  facts.elevated = elevated;
  for (const std::string& path : paths) {
    uint32_t error = 0;
    const SptiHandle handle = ops.Open(path, error);
    if (handle == kNoSptiHandle) continue;
    ++facts.openedCount;
    ops.Close(handle);
  }
  return facts;
}

}  // namespace trevlomax
