/*
 * Holds a set of emulated drives and routes each request to the one whose adapter and target form
 * its 16-bit address. Open and Release only toggle a gate: while it is closed, or when no LUN 0
 * drive matches, a request fails as if no device were there. Release also counts its calls for
 * tests.
 */
#include "simulator/emulated_transport.h"

#include <algorithm>
#include <tuple>

namespace trevlomax::emulated {

EmulatedTransport::EmulatedTransport(std::vector<DriveDescription> drives, System& system) {
  for (auto& d : drives) drives_.push_back(std::make_unique<EmulatedDrive>(std::move(d), system));
}

bool EmulatedTransport::Open(std::string&) {
  open_ = true;
  return true;
}

std::vector<DeviceId> EmulatedTransport::Enumerate() {
  std::vector<DeviceId> ids;
  for (const auto& d : drives_) {
    const auto& desc = d->Description();
    ids.push_back({desc.adapter, 0, desc.target, desc.lun, desc.peripheralType});
  }
  // Sorting by host, channel, target and LUN makes the list independent of description order;
  // channel is always 0 here.
  std::sort(ids.begin(), ids.end(), [](const DeviceId& a, const DeviceId& b) {
    return std::tie(a.host, a.channel, a.target, a.lun) < std::tie(b.host, b.channel, b.target, b.lun);
  });
  return ids;
}

std::string EmulatedTransport::NodeName(uint16_t address) const {
  return "emulated:" + std::to_string(address >> 8) + ":" + std::to_string(address & 0xFF);
}

EmulatedDrive* EmulatedTransport::Drive(uint16_t address) {
  for (const auto& d : drives_) {
    const auto& desc = d->Description();
    // The address holds the adapter in its high byte and the target in its low byte, so adapter 1
    // with target 3 is 0x0103. Drives with a nonzero LUN never answer.
    if (desc.lun == 0 && ((desc.adapter << 8) | desc.target) == address) return d.get();
  }
  return nullptr;
}

TransportResult EmulatedTransport::Execute(const TransportRequest& request, uint8_t* sense) {
  EmulatedDrive* drive = open_ ? Drive(request.address) : nullptr;
  if (!drive) {  // nothing answers: selection time-out
    TransportResult lost;
    lost.hostStatus = kHostNoConnect;
    // A residual of the full length reports that no byte was transferred.
    lost.residual = static_cast<int32_t>(request.length);
    return lost;
  }
  return drive->Execute(request, sense);
}

bool EmulatedTransport::SetTimeout(uint16_t address, uint32_t seconds) {
  EmulatedDrive* drive = open_ ? Drive(address) : nullptr;
  return drive && drive->SetTimeout(seconds);
}

void EmulatedTransport::Release() {
  open_ = false;
  ++releases_;
}

}  // namespace trevlomax::emulated
