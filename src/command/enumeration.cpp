// Opening the transport and filling DriveTable with the CD/DVD devices it can see.
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "command/command_layer.h"

namespace trevlomax {

namespace {
constexpr uint8_t kCdDvdType = 5;

bool ScanOrder(const DeviceId& a, const DeviceId& b) {
  return std::tie(a.host, a.channel, a.target, a.lun) < std::tie(b.host, b.channel, b.target, b.lun);
}
}  // namespace

bool CommandLayer::InitAspiTransport() {
  std::string reason;
  if (!transport_.Open(reason)) {
    std::fprintf(stderr, "trevlomax: %s\n", reason.c_str());
    return false;
  }
  aspiLibraryHandle_ = true;
  openWarning_ = reason;
  devices_ = transport_.Enumerate();
  std::stable_sort(devices_.begin(), devices_.end(), ScanOrder);

  unsigned adapters = 0;
  for (const DeviceId& d : devices_) adapters = std::max(adapters, d.host + 1u);
  adapters = std::min(adapters, 255u);

  bool result = adapters != 0 && ScanHostAdapters(static_cast<uint8_t>(adapters)) &&
                ScanTargets(static_cast<uint8_t>(adapters));
  // Some devices could not be opened and no drive was found: say why, the user can act on it.
  if (DriveCount == 0 && !openWarning_.empty()) std::fprintf(stderr, "trevlomax: %s\n", openWarning_.c_str());
  return result;
}

bool CommandLayer::ScanHostAdapters(uint8_t adapterCount) const {
  // An adapter answers when the transport sees a device on it.
  return std::any_of(devices_.begin(), devices_.end(),
                     [&](const DeviceId& device) { return device.host < adapterCount; });
}

bool CommandLayer::ScanTargets(uint8_t adapterCount) {
  bool result = false;
  for (const DeviceId& d : devices_) {
    if (d.host >= adapterCount) continue;
    result = true;
    if (d.type != kCdDvdType || d.lun != 0) continue;
    const uint16_t address = static_cast<uint16_t>(d.host << 8 | d.target);
    // The address has no room for the channel: a second device with the same host and target
    // would address the first one again, so it is left out.
    if (std::find(DriveTable.begin(), DriveTable.begin() + DriveCount, address) !=
        DriveTable.begin() + DriveCount)
      continue;
    if (DriveCount >= kMaxDrives) continue;  // room for 8; the rest are ignored
    DriveTable[DriveCount++] = address;
  }
  return result;
}

}  // namespace trevlomax
