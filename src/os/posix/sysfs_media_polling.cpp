#include "os/posix/sysfs_media_polling.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "os/safe_files.h"

namespace trevlomax {

namespace {

constexpr size_t kMaxRecord = 4096;

std::filesystem::path PollFile(const std::filesystem::path& sys, const std::string& disk) {
  return sys / "block" / disk / "events_poll_msecs";
}

// The value as the kernel shows it, without its newline; empty with `reason` when unreadable.
// `gone` tells a disk that is no longer there from one that cannot be read.
std::string ReadPollValue(const std::filesystem::path& file, std::string& reason, bool& gone) {
  gone = false;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    gone = errno == ENOENT;
    reason = "cannot read " + file.string() + ": " + std::strerror(errno);
    return {};
  }
  char buffer[32];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  const int readError = errno;
  ::close(fd);
  if (n < 0) {
    reason = "cannot read " + file.string() + ": " + std::strerror(readError);
    return {};
  }
  std::string value(buffer, static_cast<size_t>(n));
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  if (!IsPollValue(value)) {
    reason = file.string() + " holds \"" + value + "\", not an interval";
    return {};
  }
  return value;
}

// Truncated first, as a shell's "echo 0 >" does: sysfs ignores it, a plain file (tests) needs it.
bool WritePollValue(const std::filesystem::path& file, const std::string& value, std::string& reason, bool& gone) {
  gone = false;
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    gone = errno == ENOENT;
    reason = "cannot write " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  const ssize_t n = ::write(fd, value.data(), value.size());
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (n != static_cast<ssize_t>(value.size()) || !closed) {
    reason = "cannot write " + file.string() + ": " + (n < 0 ? std::strerror(writeError) : "short write");
    return false;
  }
  return true;
}

// The one sr disk the sg node leads to, or empty with `reason`.
std::string DiskBehindNode(const std::filesystem::path& sys, const std::string& node, std::string& reason) {
  const std::string base = std::filesystem::path(node).filename().string();
  if (base.empty() || base == "." || base == "..") {
    reason = "the drive has no device node";
    return {};
  }
  const std::filesystem::path device = sys / "class" / "scsi_generic" / base / "device";
  std::error_code ec;
  if (!std::filesystem::is_directory(device, ec)) {
    reason = "no " + device.string() + " in sysfs";
    return {};
  }
  std::vector<std::string> disks;
  for (const auto& entry : std::filesystem::directory_iterator(device / "block", ec)) {
    disks.push_back(entry.path().filename().string());
  }
  if (disks.empty()) {
    reason = "no sr block device behind it: the sr driver is not attached to the drive";
    return {};
  }
  if (disks.size() > 1) {
    reason = "more than one block device behind it";
    return {};
  }
  if (!IsOpticalDiskName(disks.front())) {
    reason = "its block device " + disks.front() + " is not an sr (CD/DVD) device";
    return {};
  }
  return disks.front();
}

// Writes the earlier value back, unless the disk is gone or somebody has set another value
// since (kept as they left it).
bool PutBack(const std::filesystem::path& sys, const HeldPolling& h, std::string& reason) {
  const std::filesystem::path file = PollFile(sys, h.disk);
  bool gone = false;
  const std::string now = ReadPollValue(file, reason, gone);
  if (gone) return true;
  if (now.empty()) return false;
  if (now != "0") return true;
  return WritePollValue(file, h.earlier, reason, gone) || gone;
}

bool WriteRecord(const std::filesystem::path& lockDir, const std::vector<HeldPolling>& held, std::string& error) {
  const std::string path = (lockDir / kMediaPollingRecordName).string();
  if (held.empty()) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    error = "cannot remove " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = MediaPollingRecordText(held);
  return ReplaceFile(path, text.data(), text.size(), kFileMode, error);
}

// Every entry put back; those that could not be are left in `held` (the first reason kept).
bool PutAllBack(const std::filesystem::path& sys, std::vector<HeldPolling>& held, std::string& reason) {
  std::vector<HeldPolling> left;
  for (const HeldPolling& h : held) {
    std::string why;
    if (PutBack(sys, h, why)) continue;
    if (left.empty()) reason = why;
    left.push_back(h);
  }
  held = std::move(left);
  return held.empty();
}

}  // namespace

SysfsMediaPolling::SysfsMediaPolling(std::filesystem::path lockDir, std::filesystem::path sysRoot)
    : lockDir_(std::move(lockDir)), sys_(std::move(sysRoot)) {}

SysfsMediaPolling::~SysfsMediaPolling() {
  std::string ignored;
  Restore(ignored);
}

bool SysfsMediaPolling::KeepRecord(std::string& error) const { return WriteRecord(lockDir_, held_, error); }

PollingHold SysfsMediaPolling::HoldOff(const std::string& node, std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string disk = DiskBehindNode(sys_, node, reason);
  if (disk.empty()) return PollingHold::Refused;
  for (const HeldPolling& h : held_)
    if (h.disk == disk) return PollingHold::AlreadyOff;
  bool gone = false;
  const std::filesystem::path file = PollFile(sys_, disk);
  const std::string earlier = ReadPollValue(file, reason, gone);
  if (earlier.empty()) return PollingHold::Refused;
  if (earlier == "0") return PollingHold::AlreadyOff;  // off already: nothing to put back
  // "-1" follows the kernel's default, which is off unless something (a desktop's udev rules) set
  // it: then there is nothing to hold off, and a write would only make the kernel poll once.
  if (earlier == "-1") {
    std::string ignored;
    bool noDefault = false;
    if (ReadPollValue(sys_ / "module/block/parameters/events_dfl_poll_msecs", ignored, noDefault) == "0")
      return PollingHold::AlreadyOff;
  }
  // Recorded before it is switched off: a run killed in between leaves a record, never a drive
  // without polling and nothing that says so.
  held_.push_back({disk, earlier});
  std::string error;
  if (!KeepRecord(error)) {
    held_.pop_back();
    reason = "no record to put it back after a crash: " + error;
    return PollingHold::Refused;
  }
  if (WritePollValue(file, "0", reason, gone)) return PollingHold::SwitchedOff;
  held_.pop_back();
  KeepRecord(error);
  return PollingHold::Refused;
}

bool SysfsMediaPolling::Restore(std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_.empty()) return true;
  bool ok = PutAllBack(sys_, held_, reason);
  std::string error;
  // A value not put back stays recorded, for the next start to try again.
  if (!KeepRecord(error) && ok) {
    reason = error;
    ok = false;
  }
  held_.clear();
  return ok;
}

bool RestoreLeftMediaPolling(const std::filesystem::path& lockDir, std::string& reason,
                             const std::filesystem::path& sysRoot) {
  const std::filesystem::path path = lockDir / kMediaPollingRecordName;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
  std::string error;
  const auto bytes = ReadRegularFile(path.string(), kMaxRecord, error);
  std::optional<std::vector<HeldPolling>> held;
  if (bytes) held = ParseMediaPollingRecord(std::string(bytes->begin(), bytes->end()));
  if (!held) {
    reason = bytes ? path.string() + " is not a record this program wrote; it was removed" : error;
    if (bytes) WriteRecord(lockDir, {}, error);
    return false;
  }
  bool ok = PutAllBack(sysRoot, *held, reason);
  if (!WriteRecord(lockDir, *held, error) && ok) {
    reason = error;
    ok = false;
  }
  return ok;
}

}  // namespace trevlomax
