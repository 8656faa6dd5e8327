/*
 * Pure decision functions for the Windows SPTI backend. They cover device path lists, adapter
 * limits and the buffer plan they lead to, a TransportRequest turned into pass-through fields and
 * the returned block into a TransportResult, Windows addresses mapped to DeviceIds, and lock and
 * open failure messages. None touches a device: callers pass in what SptiDeviceOps returned.
 */
#include "command/spti/spti_decisions.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <utility>

#include "command/sense.h"
#include "command/spti/spti_device_ops.h"

namespace trevlomax::spti {

namespace {
constexpr int kDefaultDevices = 32;
constexpr uint32_t kPage = 4096;
constexpr uint8_t kUnknownType = 0x1F;
}  // namespace

std::vector<std::string> DevicePaths(const char* overrideList) {
  std::vector<std::string> paths;
  if (overrideList != nullptr) {
    const std::string list = overrideList;
    size_t start = 0;
    // start may equal list.size(), so a last entry without a trailing ';' is still taken. find's
    // npos is clamped to the size. For "a;;b": a is pushed, the empty entry has end == start and
    // is skipped, then b is pushed, and start 5 ends the loop.
    while (start <= list.size()) {
      const size_t end = std::min(list.find(';', start), list.size());
      if (end > start) paths.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  if (paths.empty()) {
    for (int n = 0; n < kDefaultDevices; ++n) paths.push_back("\\\\.\\CdRom" + std::to_string(n));
  }
  return paths;
}

TransferLimits LimitsFrom(const std::optional<AdapterLimits>& reported) {
  TransferLimits limits;
  if (!reported) return limits;
  // A reported maximum of 0 counts as not reported and keeps 64 KiB.
  if (reported->maxTransfer != 0) limits.maxTransfer = reported->maxTransfer;
  // A mask beyond 64 KiB is no alignment any buffer of ours could meet: taken as not reported.
  if (reported->alignmentMask < 65536) limits.alignmentMask = reported->alignmentMask;
  return limits;
}

BufferPlan PlanBuffer(uint64_t address, uint32_t length, const TransferLimits& limits) {
  if (length > limits.maxTransfer) return BufferPlan::Refuse;
  // A zero-length transfer moves no bytes, so its address need not be aligned. With mask 4095,
  // address 0x1008 has low bits 8 and is bounced.
  if (length == 0 || (address & limits.alignmentMask) == 0) return BufferPlan::Direct;
  return BufferPlan::Bounce;
}

uint32_t BounceAlignment(const TransferLimits& limits) {
  // bit_ceil rounds up a mask that is not one less than a power of two. Mask 0x1FFF gives 8192,
  // above the page, while mask 3 gives 4, so the page wins. Masks stay below 65536 (LimitsFrom),
  // so +1 cannot overflow.
  return std::max(kPage, std::bit_ceil(limits.alignmentMask + 1u));
}

PassThroughFields PassThroughFor(const TransportRequest& request, const ScsiAddress& address, uint64_t buffer) {
  PassThroughFields f;
  f.pathId = address.path;
  f.targetId = address.target;
  f.lun = address.lun;
  std::memcpy(f.cdb, request.cdb, sizeof f.cdb);
  switch (request.direction) {
    case Direction::In: f.dataIn = ptd::kDataIn; break;
    case Direction::Out: f.dataIn = ptd::kDataOut; break;
    case Direction::None: f.dataIn = ptd::kDataUnspecified; break;
  }
  // A no-data command gets length 0 and a null buffer even if the request carries a length.
  f.length = request.direction == Direction::None ? 0 : request.length;
  f.buffer = f.length != 0 ? buffer : 0;
  f.timeoutSeconds = request.timeoutSeconds;
  return f;
}

TransportResult JudgePassThrough(bool called, const PassThroughReturn& back, const uint8_t* delivered,
                                 uint32_t requestedLength, uint8_t* senseArea) {
  TransportResult r;
  if (!called) return r;
  r.status = back.scsiStatus;
  // Residual is the shortfall, for example 36 requested and 8 moved gives 28. A moved count above
  // the request gives 0 instead of a negative value.
  r.residual = back.moved <= requestedLength ? static_cast<int32_t>(requestedLength - back.moved) : 0;
  r.senseDelivered = NormalizeSense(delivered, back.senseLength, senseArea, kSenseAreaSize);
  // Delivered sense is reported as the sense-delivered driver status, as SG_IO would report it,
  // which also makes ok false.
  if (r.senseDelivered) r.driverStatus = kDriverSense;
  r.ok = r.status == 0 && r.driverStatus == 0;
  return r;
}

uint8_t PeripheralType(bool ok, const uint8_t* answer, uint32_t moved) {
  // The top three bits are the qualifier and must be 0. For example, 0x7F has qualifier 3 and
  // gives 0x1F, while 0x05 gives type 5.
  if (!ok || moved < 1 || (answer[0] >> 5) != 0) return kUnknownType;
  return answer[0] & 0x1F;
}

std::vector<std::optional<DeviceId>> AssignDeviceIds(const std::vector<std::optional<ScsiAddress>>& addresses) {
  // Buses in (port, path) order; the devices without an address after them all.
  constexpr uint32_t kNoAddressBus = 0x10000;
  std::map<uint32_t, unsigned> rank;
  // std::map keeps its keys sorted, so ranks handed out in iteration order follow (port, path).
  // kNoAddressBus lies above any 16-bit key and ranks last. For example, buses 0x0100 and 0x0002
  // become hosts 1 and 0.
  for (const auto& a : addresses) rank[a ? (uint32_t{a->port} << 8 | a->path) : kNoAddressBus] = 0;
  unsigned next = 0;
  for (auto& [bus, host] : rank) host = next++;

  std::vector<std::optional<DeviceId>> ids;
  for (size_t i = 0; i < addresses.size(); ++i) {
    const auto& a = addresses[i];
    const unsigned host = rank.at(a ? (uint32_t{a->port} << 8 | a->path) : kNoAddressBus);
    // Devices without an address share one bus and take their list index as target, which keeps
    // them distinct.
    const size_t target = a ? a->target : i;
    // More than 256 buses, or an index past 255, leaves that device without an id while the rest
    // keep theirs.
    if (host > 255 || target > 255) {
      ids.emplace_back();
      continue;
    }
    DeviceId id;
    id.host = static_cast<uint8_t>(host);
    id.target = static_cast<uint8_t>(target);
    id.lun = a ? a->lun : 0;
    // The type starts as unknown, since only addresses are known here.
    id.type = kUnknownType;
    ids.push_back(id);
  }
  return ids;
}

DriveClaim ClaimFromLock(bool locked, uint32_t error, const std::string& path, std::string& detail) {
  detail.clear();
  if (locked) return DriveClaim::Exclusive;
  // Access denied on the lock means another program holds the drive. Any other failure still gives
  // a shared claim.
  if (error == win32::kAccessDenied) {
    detail = path + " is locked for exclusive access by another program";
    return DriveClaim::HeldByOther;
  }
  // These two errors mean the lock request itself is unavailable on this device, not that it was
  // refused.
  if (error == win32::kInvalidFunction || error == win32::kNotSupported)
    detail = path + " cannot be locked for exclusive access here (" + ErrorText(error) +
             "), so other programs can still reach it";
  else
    detail = path + " could not be locked for exclusive access (" + ErrorText(error) +
             "), so other programs can still reach it";
  return DriveClaim::Shared;
}

std::string ErrorText(uint32_t error) {
  switch (error) {
    case win32::kInvalidFunction: return "Incorrect function";
    case win32::kFileNotFound: return "The system cannot find the file specified";
    case win32::kPathNotFound: return "The system cannot find the path specified";
    case win32::kAccessDenied: return "Access is denied";
    case win32::kSharingViolation:
      return "The process cannot access the file because it is being used by another process";
    case win32::kNotSupported: return "The request is not supported";
    case win32::kInvalidParameter: return "The parameter is incorrect";
    // Unlisted codes still get a message, carrying the number.
    default: return "Windows error " + std::to_string(error);
  }
}

std::string OpenFailureReason(const std::string& path, uint32_t error) {
  std::string reason = "cannot open " + path + ": " + ErrorText(error);
  // The hint is added only on access denied.
  if (error == win32::kAccessDenied) reason += "; run as administrator";
  return reason;
}

}  // namespace trevlomax::spti
