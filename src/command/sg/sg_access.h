#pragma once
// Why no drive can be reached over sg: no nodes (the module is not loaded), nodes this user may
// not open, or nodes opened but vendor commands refused for want of CAP_SYS_RAWIO.
#include <string>
#include <vector>

#include "command/sg/sg_device_ops.h"

namespace trevlomax {

struct SgAccessFacts {
  std::vector<std::string> nodes;  // sg nodes found
  std::string firstRefused;        // the first node that could not be opened for want of permission
  int openedCount = 0;             // nodes that could be opened
  bool rawIo = false;              // the process has CAP_SYS_RAWIO
};

// The cause in one line, or empty when access is not what stops the run.
std::string SgAccessCause(const SgAccessFacts& facts);

// Looks at the nodes of `directory` (opened and closed again, nothing sent) and at the
// process's capabilities.
SgAccessFacts GatherSgAccessFacts(SgDeviceOps& ops, const std::string& directory);

// CAP_SYS_RAWIO in the effective set, as /proc/self/status shows it.
bool HasRawIoCapability();

}  // namespace trevlomax
