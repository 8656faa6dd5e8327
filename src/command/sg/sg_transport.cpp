// Placeholder until the SG_IO backend lands.
#include "command/sg/sg_transport.h"

namespace trevlomax {

namespace {
class NoTransport : public Transport {
 public:
  bool Open(std::string& reason) override {
    reason = "the SCSI generic backend is not available in this build";
    return false;
  }
  std::vector<DeviceId> Enumerate() override { return {}; }
  TransportResult Execute(const TransportRequest&, uint8_t*) override { return {}; }
  bool SetTimeout(uint16_t, uint32_t) override { return false; }
  void Release() override {}
};
}  // namespace

std::unique_ptr<Transport> MakeSgTransport() { return std::make_unique<NoTransport>(); }

}  // namespace trevlomax
