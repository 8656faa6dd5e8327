#include <algorithm>
#include <array>

#include "command/inquiry.h"
#include "discovery/discovery_steps.h"

namespace trevlomax {

// The probe: may the drive be offered at all? Sends only reading commands.
bool ProbeTest(Session& session) {
  CommandLayer& cmd = session.command;
  DiscoveryState& d = session.discovery;
  if (cmd.VendorProbe(0)) return true;
  if (cmd.VendorProbe(80)) return true;

  // Neither probe answered: a drive that reports its code in the vendor INQUIRY form still passes.
  // Both answers must have arrived: a failed or short read would compare what an earlier command
  // left in the buffer, and could mark a drive that never answered as one that reports its code.
  constexpr uint32_t kThroughCode = inquiry::CompatCode + kCompatCodeSize;
  if (!cmd.InquiryDelivering(inquiry::kAnswerLength, inquiry::kStandardForm, kThroughCode)) return false;
  std::array<uint8_t, kCompatCodeSize> standard;
  std::copy_n(cmd.TransferBuffer.begin() + inquiry::CompatCode, kCompatCodeSize, standard.begin());
  if (!cmd.InquiryDelivering(inquiry::kAnswerLength, inquiry::kVendorForm, kThroughCode)) return false;
  const uint8_t* vendor = cmd.TransferBuffer.data() + inquiry::CompatCode;
  uint32_t differing = 0;
  for (uint32_t i = 0; i < kCompatCodeSize; ++i)
    if (standard[i] != vendor[i]) ++differing;
  if (differing == kCompatCodeSize) d.VendorInquiryAnswered = true;
  if (d.VendorInquiryAnswered && IsValidCompatCode(vendor)) {
    d.CompatCodeInInquiry = true;
    return true;
  }
  return false;
}

}  // namespace trevlomax
