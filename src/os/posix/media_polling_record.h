#pragma once
// The record of the kernel's media polling this program switched off: one line per disk,
// "sr0 2000" (the disk and the value it had), kept in the lock folder while the polling is off,
// so that the next start can put back what a killed run left off.
#include <optional>
#include <string>
#include <vector>

namespace trevlomax {

inline constexpr const char* kMediaPollingRecordName = "media-polling";

struct HeldPolling {
  std::string disk;     // "sr0"
  std::string earlier;  // "-1" (the kernel's default) or milliseconds, as the kernel showed it
};

// "sr" and digits: a name that cannot lead anywhere else under /sys/block.
bool IsOpticalDiskName(const std::string& name);
// "-1" or a count of milliseconds: the values the kernel takes back.
bool IsPollValue(const std::string& value);

std::string MediaPollingRecordText(const std::vector<HeldPolling>& held);
// Empty when any line is not "DISK VALUE" as above: such a record is not acted on.
std::optional<std::vector<HeldPolling>> ParseMediaPollingRecord(const std::string& text);

}  // namespace trevlomax
