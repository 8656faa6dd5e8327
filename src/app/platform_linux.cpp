/*
 * The Linux side of start-up: SCSI generic transport, terminal test on standard output, and "/" as
 * the log root.
 */
#include <unistd.h>

#include "app/platform.h"
#include "command/sg/sg_access.h"
#include "command/sg/sg_transport.h"

namespace trevlomax {

std::unique_ptr<Transport> MakeDeviceTransport() { return MakeSgTransport(); }

std::function<std::string()> NoDriveCauseFinder() {
  // The check is deferred: /dev is scanned for access facts only when the returned function is
  // called.
  return [] {
    std::unique_ptr<SgDeviceOps> ops = MakeLinuxSgOps();
    return SgAccessCause(GatherSgAccessFacts(*ops, "/dev"));
  };
}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

std::filesystem::path DefaultLogRoot() { return "/"; }

}  // namespace trevlomax
