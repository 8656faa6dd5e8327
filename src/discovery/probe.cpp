#include <algorithm>
#include <array>

#include "discovery/discovery_steps.h"

namespace trevlomax {

bool ProbeTest(Session& session) {
  CommandLayer& cmd = session.command;
  DiscoveryState& d = session.discovery;
  if (cmd.VendorProbe(0)) return true;
  if (cmd.VendorProbe(80)) return true;

  // Neither probe answered: a drive that reports its code in the vendor INQUIRY form still passes.
  // The results are not checked: each comparison reads the buffer as the command left it.
  cmd.Inquiry(96, 0x00);
  std::array<uint8_t, 6> standard;
  std::copy_n(cmd.TransferBuffer.begin() + 36, 6, standard.begin());
  cmd.Inquiry(96, 0xC0);
  const uint8_t* vendor = cmd.TransferBuffer.data() + 36;
  int differing = 0;
  for (int i = 0; i < 6; ++i)
    if (standard[i] != vendor[i]) ++differing;
  if (differing == 6) d.VendorInquiryAnswered = true;
  if (d.VendorInquiryAnswered && IsValidCompatCode(vendor)) {
    d.CompatCodeInInquiry = true;
    return true;
  }
  return false;
}

}  // namespace trevlomax
