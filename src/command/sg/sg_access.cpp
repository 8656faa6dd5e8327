/*
 * Works out why no drive is reachable over sg. GatherSgAccessFacts opens and closes each node
 * without sending anything, counts the nodes that open, keeps the first one refused for
 * permission, and reads the raw I/O capability. SgAccessCause then turns these facts into one
 * line.
 */
#include "command/sg/sg_access.h"

#include <cerrno>
#include <fstream>

namespace trevlomax {

namespace {
// Bit number of CAP_SYS_RAWIO in the kernel's capability mask.
constexpr int kCapSysRawIo = 17;
}  // namespace

std::string SgAccessCause(const SgAccessFacts& facts) {
  if (facts.nodes.empty())
    return "no SCSI generic device nodes (/dev/sg*): load the sg module: sudo modprobe sg";
  // When nothing opened but no refusal was recorded (every open failed with, say, EBUSY), this
  // check fails and control falls to the next ones.
  if (facts.openedCount == 0 && !facts.firstRefused.empty())
    return "no permission to open " + facts.firstRefused + ": run as root: sudo trevlomax";
  // The kernel lets a drive's group open the node but refuses vendor commands (those outside
  // its list of safe opcodes) to a process without this capability.
  if (facts.openedCount > 0 && !facts.rawIo)
    return "the kernel refuses vendor commands without CAP_SYS_RAWIO: run as root: sudo trevlomax";
  return {};
}

SgAccessFacts GatherSgAccessFacts(SgDeviceOps& ops, const std::string& directory) {
  SgAccessFacts facts;
  facts.nodes = ops.ListNodes(directory);
  for (const std::string& path : facts.nodes) {
    int error = 0;
    const int fd = ops.Open(path, error);
    if (fd >= 0) {
      ++facts.openedCount;
      ops.Close(fd);
    } else if ((error == EACCES || error == EPERM) && facts.firstRefused.empty()) {
      facts.firstRefused = path;
    }
  }
  facts.rawIo = HasRawIoCapability();
  return facts;
}

bool HasRawIoCapability() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    try {
      // CapEff is hexadecimal: a mask with 0x20000 (1 << 17) set gives true. An unparsable value,
      // or no CapEff line at all, gives false.
      const unsigned long long effective = std::stoull(line.substr(7), nullptr, 16);
      return (effective >> kCapSysRawIo) & 1u;
    } catch (...) {
      return false;
    }
  }
  return false;
}

}  // namespace trevlomax
