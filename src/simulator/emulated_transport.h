#pragma once
// The emulated backend of the Transport port: a set of drives simulated in-process,
// addressed by (adapter, target) and enumerated like real ones.
#include <memory>
#include <vector>

#include "simulator/emulated_drive.h"
#include "command/transport.h"
#include "core/system.h"

namespace trevlomax::emulated {

class EmulatedTransport : public Transport {
 public:
  EmulatedTransport(std::vector<DriveDescription> drives, System& system);

  bool Open(std::string& reason) override;
  std::vector<DeviceId> Enumerate() override;
  TransportResult Execute(const TransportRequest& request, uint8_t* sense) override;
  bool SetTimeout(uint16_t address, uint32_t seconds) override;
  void Release() override;
  // Nothing but this run can reach an emulated drive.
  DriveClaim ClaimForUpdate(uint16_t, std::string& detail) override {
    detail.clear();
    return DriveClaim::Exclusive;
  }
  std::string NodeName(uint16_t address) const override;

  // The drive that answers at DriveAddress `address` (LUN 0), or null.
  EmulatedDrive* Drive(uint16_t address);
  // Every drive in the order of its description.
  const std::vector<std::unique_ptr<EmulatedDrive>>& Drives() const { return drives_; }
  int Releases() const { return releases_; }

 private:
  std::vector<std::unique_ptr<EmulatedDrive>> drives_;
  bool open_ = false;
  int releases_ = 0;
};

}  // namespace trevlomax::emulated
