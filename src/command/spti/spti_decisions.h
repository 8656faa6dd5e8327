#pragma once
// The SPTI backend's decisions as pure functions: which device paths to try, how a request
// becomes a pass-through and its outcome a TransportResult, when a buffer is bounced, how
// Windows' four-part addresses become DriveAddresses, and what a refused lock means.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command/spti/spti_layout.h"
#include "command/transport.h"

namespace trevlomax::spti {

// The override list (paths separated by ';', empty entries skipped), or \\.\CdRom0 to
// \\.\CdRom31 when it is absent or names nothing.
std::vector<std::string> DevicePaths(const char* overrideList);

// What one adapter allows. An adapter that cannot be asked gets page alignment and 64 KiB, the
// largest transfer the tool ever makes.
struct TransferLimits {
  uint32_t maxTransfer = 65536;
  uint32_t alignmentMask = 4095;
};
TransferLimits LimitsFrom(const std::optional<AdapterLimits>& reported);

enum class BufferPlan { Direct, Bounce, Refuse };
// Refuse a transfer beyond the adapter's maximum (a command is never split); bounce a buffer
// whose address does not meet the alignment; otherwise hand the caller's buffer to the driver.
BufferPlan PlanBuffer(uint64_t address, uint32_t length, const TransferLimits& limits);
// The alignment of a bounce buffer: a page, or more when the adapter asks for more.
uint32_t BounceAlignment(const TransferLimits& limits);

PassThroughFields PassThroughFor(const TransportRequest& request, const ScsiAddress& address, uint64_t buffer);

// The outcome in the terms every backend reports. `called` false: DeviceIoControl failed, which
// is the shape of a failed SG_IO (nothing judged, no sense). Sense bytes go to `senseArea` only
// when delivered.
TransportResult JudgePassThrough(bool called, const PassThroughReturn& back, const uint8_t* delivered,
                                 uint32_t requestedLength, uint8_t* senseArea);

// Peripheral device type from a standard INQUIRY answer, 0x1F (unknown) when the command failed,
// moved nothing, or the qualifier says no device is connected there.
uint8_t PeripheralType(bool ok, const uint8_t* answer, uint32_t moved);

// DeviceIds for the devices opened, in list order. A device with its address known: the host is
// the rank of its (port, path) bus among all buses seen, so drives that differ only by PathId
// (AHCI ports) get hosts of their own, as Linux gives every SATA port a host; the target is the
// TargetId. Devices without an address form one bus after the others, with their position in
// the list as the target. None where a number does not fit 8 bits.
std::vector<std::optional<DeviceId>> AssignDeviceIds(const std::vector<std::optional<ScsiAddress>>& addresses);

// The claim a lock request's outcome gives, with its explanation.
DriveClaim ClaimFromLock(bool locked, uint32_t error, const std::string& path, std::string& detail);

// "cannot open <path>: <error text>", with "; run as administrator" when access was denied.
std::string OpenFailureReason(const std::string& path, uint32_t error);
// The text of the Win32 errors the backend meets, "Windows error <n>" for the others.
std::string ErrorText(uint32_t error);

}  // namespace trevlomax::spti
