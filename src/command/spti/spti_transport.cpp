// The SPTI backend: every device path opened once, CD/DVD devices reached by DriveAddress
// through the direct SCSI pass-through.
#include "command/spti/spti_transport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>

#include "command/spti/spti_decisions.h"
#include "command/spti/spti_layout.h"

namespace trevlomax {

namespace {

constexpr uint8_t kCdDvdType = 5;
constexpr uint32_t kInquiryLength = 36;
constexpr uint32_t kInquiryTimeout = 7;  // seconds, as the first command of a run
constexpr const char* kLockCaller = "trevlomax";

struct Device {
  SptiHandle handle = kNoSptiHandle;
  std::string path;
  spti::ScsiAddress address;  // as Windows reported it; zeros when it did not
  spti::TransferLimits limits;
  DeviceId id;
  bool locked = false;
  bool heldByOther = false;
};

class SptiTransport : public Transport {
 public:
  SptiTransport(std::vector<std::string> paths, std::unique_ptr<SptiDeviceOps> ops)
      : paths_(std::move(paths)), ops_(std::move(ops)) {}
  ~SptiTransport() override { Release(); }

  bool Open(std::string& reason) override {
    reason.clear();
    std::string firstProblem;
    std::vector<std::optional<spti::ScsiAddress>> addresses;
    std::vector<Device> opened;
    for (const std::string& path : paths_) {
      uint32_t error = 0;
      const SptiHandle handle = ops_->Open(path, error);
      if (handle == kNoSptiHandle) {
        // A path that does not exist is no problem: most of \\.\CdRom0 to 31 never do.
        if (error != win32::kFileNotFound && error != win32::kPathNotFound && firstProblem.empty())
          firstProblem = spti::OpenFailureReason(path, error);
        continue;
      }
      Device d;
      d.handle = handle;
      d.path = path;
      addresses.push_back(QueryAddress(handle));
      d.address = addresses.back().value_or(spti::ScsiAddress{});
      d.limits = spti::LimitsFrom(QueryLimits(handle));
      opened.push_back(d);
    }
    const std::vector<std::optional<DeviceId>> ids = spti::AssignDeviceIds(addresses);
    for (size_t i = 0; i < opened.size(); ++i) {
      Device& d = opened[i];
      if (!ids[i]) {
        if (firstProblem.empty()) firstProblem = d.path + ": its SCSI address does not fit the drive table";
        ops_->Close(d.handle);
        continue;
      }
      d.id = *ids[i];
      d.id.type = InquiryType(d, firstProblem);
      devices_.push_back(d);
    }
    std::stable_sort(devices_.begin(), devices_.end(), [](const Device& a, const Device& b) {
      return std::tie(a.id.host, a.id.channel, a.id.target, a.id.lun) <
             std::tie(b.id.host, b.id.channel, b.id.target, b.id.lun);
    });
    reason = firstProblem;
    if (devices_.empty() && reason.empty()) reason = NoneExists();
    return !devices_.empty();
  }

  std::vector<DeviceId> Enumerate() override {
    std::vector<DeviceId> ids;
    for (const Device& d : devices_) ids.push_back(d.id);
    return ids;
  }

  TransportResult Execute(const TransportRequest& request, uint8_t* sense) override {
    const Device* d = Find(request.address);
    if (d == nullptr || d->heldByOther) return TransportResult{};
    return Send(*d, request, sense);
  }

  bool SetTimeout(uint16_t address, uint32_t) override {
    // The pass-through carries the time-out with every command; a setting only needs a drive.
    return Find(address) != nullptr;
  }

  DriveClaim ClaimForUpdate(uint16_t address, std::string& detail) override {
    detail.clear();
    Device* d = Find(address);
    if (d == nullptr || d->locked) return DriveClaim::Exclusive;
    const auto lock = spti::EncodeExclusiveLock(kLockCaller);
    uint32_t returned = 0, error = 0;
    const bool locked = ops_->Control(d->handle, spti::kIoctlCdromExclusiveAccess, lock.data(),
                                      static_cast<uint32_t>(lock.size()), nullptr, 0, returned, error);
    const DriveClaim claim = spti::ClaimFromLock(locked, error, d->path, detail);
    d->locked = claim == DriveClaim::Exclusive;
    d->heldByOther = claim == DriveClaim::HeldByOther;
    return claim;
  }

  std::string NodeName(uint16_t address) const override {
    const Device* d = const_cast<SptiTransport*>(this)->Find(address);
    return d ? d->path : std::string();
  }

  void Release() override {
    for (Device& d : devices_) {
      if (d.locked) {
        // Closing the handle ends the lock as well; unlocking first says so in plain terms.
        const auto unlock = spti::EncodeExclusiveUnlock();
        uint32_t returned = 0, error = 0;
        ops_->Control(d.handle, spti::kIoctlCdromExclusiveAccess, unlock.data(),
                      static_cast<uint32_t>(unlock.size()), nullptr, 0, returned, error);
      }
      ops_->Close(d.handle);
    }
    devices_.clear();
  }

 private:
  std::optional<spti::ScsiAddress> QueryAddress(SptiHandle handle) {
    std::array<uint8_t, spti::kScsiAddressSize> out{};
    uint32_t returned = 0, error = 0;
    spti::ScsiAddress address;
    if (!ops_->Control(handle, spti::kIoctlScsiGetAddress, nullptr, 0, out.data(),
                       static_cast<uint32_t>(out.size()), returned, error) ||
        !spti::DecodeScsiAddress(out.data(), returned, address))
      return std::nullopt;
    return address;
  }

  std::optional<spti::AdapterLimits> QueryLimits(SptiHandle handle) {
    const auto query = spti::EncodeAdapterQuery();
    std::array<uint8_t, spti::kAdapterDescriptorSize> out{};
    uint32_t returned = 0, error = 0;
    spti::AdapterLimits limits;
    if (!ops_->Control(handle, spti::kIoctlStorageQueryProperty, query.data(), static_cast<uint32_t>(query.size()),
                       out.data(), static_cast<uint32_t>(out.size()), returned, error) ||
        !spti::DecodeAdapterDescriptor(out.data(), returned, limits))
      return std::nullopt;
    return limits;
  }

  // The peripheral device type from a standard INQUIRY; enumeration sits below the command
  // trace, so this command is not traced.
  uint8_t InquiryType(const Device& d, std::string& firstProblem) {
    std::array<uint8_t, kInquiryLength> answer{};
    std::array<uint8_t, kSenseAreaSize> sense{};
    TransportRequest r;
    r.cdb[0] = 0x12;
    r.cdb[4] = kInquiryLength;
    r.direction = Direction::In;
    r.length = kInquiryLength;
    r.buffer = answer.data();
    r.timeoutSeconds = kInquiryTimeout;
    uint32_t error = 0;
    const TransportResult result = Send(d, r, sense.data(), &error);
    const uint32_t moved = result.residual >= 0 ? kInquiryLength - static_cast<uint32_t>(result.residual) : 0;
    if (!result.ok && firstProblem.empty()) {
      char status[16];
      std::snprintf(status, sizeof status, "0x%02X", result.status);
      firstProblem = d.path + ": no answer to INQUIRY through the SCSI pass-through (" +
                     (error != 0 ? spti::ErrorText(error) : std::string("SCSI status ") + status) + ")";
    }
    return spti::PeripheralType(result.ok, answer.data(), moved);
  }

  // `callError`, when given, receives the Win32 error of a DeviceIoControl that failed.
  TransportResult Send(const Device& d, const TransportRequest& request, uint8_t* senseArea,
                       uint32_t* callError = nullptr) {
    const uint32_t length = request.direction == Direction::None ? 0 : request.length;
    const uint64_t callerAddress = reinterpret_cast<uintptr_t>(request.buffer);
    const spti::BufferPlan plan = spti::PlanBuffer(callerAddress, length, d.limits);
    // Beyond the adapter's maximum: refused here as the driver would refuse it, nothing sent.
    if (plan == spti::BufferPlan::Refuse) return TransportResult{};
    uint8_t* data = request.buffer;
    if (plan == spti::BufferPlan::Bounce) {
      // The copy holds the caller's bytes both ways, so a data-in command leaves every byte the
      // device did not write as it was, exactly as with the caller's own buffer.
      data = Bounce(length, spti::BounceAlignment(d.limits));
      std::memcpy(data, request.buffer, length);
    }
    const spti::PassThroughFields fields =
        spti::PassThroughFor(request, d.address, reinterpret_cast<uintptr_t>(data));
    spti::PassThroughBlock block = spti::EncodePassThrough(fields);
    uint32_t returned = 0, error = 0;
    const bool called = ops_->Control(d.handle, spti::kIoctlScsiPassThroughDirect, block.data(),
                                      static_cast<uint32_t>(block.size()), block.data(),
                                      static_cast<uint32_t>(block.size()), returned, error);
    if (callError != nullptr) *callError = called ? 0 : error;
    const spti::PassThroughReturn back = spti::DecodePassThrough(block);
    if (plan == spti::BufferPlan::Bounce && request.direction == Direction::In)
      std::memcpy(request.buffer, data, length);
    return spti::JudgePassThrough(called, back, block.data() + spti::ptd::HeaderSize, fields.length, senseArea);
  }

  uint8_t* Bounce(uint32_t length, uint32_t alignment) {
    bounce_.resize(size_t{length} + alignment);
    const uintptr_t start = reinterpret_cast<uintptr_t>(bounce_.data());
    return bounce_.data() + ((alignment - start % alignment) % alignment);
  }

  // The first CD/DVD device at LUN 0 with this address, in scan order, as enumeration took it:
  // no other kind of device can ever be sent a command.
  Device* Find(uint16_t address) {
    for (Device& d : devices_) {
      if (d.id.type == kCdDvdType && d.id.lun == 0 && (d.id.host << 8 | d.id.target) == address) return &d;
    }
    return nullptr;
  }

  std::string NoneExists() const {
    if (paths_.empty()) return "no device paths to try";
    if (paths_.size() == 1) return paths_.front() + " does not exist";
    return "no CD/DVD device: none of " + paths_.front() + " to " + paths_.back() + " exists";
  }

  std::vector<std::string> paths_;
  std::unique_ptr<SptiDeviceOps> ops_;
  std::vector<Device> devices_;
  std::vector<uint8_t> bounce_;
};

}  // namespace

std::unique_ptr<Transport> MakeSptiTransport(std::vector<std::string> paths, std::unique_ptr<SptiDeviceOps> ops) {
  return std::make_unique<SptiTransport>(std::move(paths), std::move(ops));
}

}  // namespace trevlomax
