#pragma once
// The MediaPolling port through sysfs: the sr disk behind an sg node is found under
// class/scsi_generic/sgN/device/block/, and its block/srN/events_poll_msecs is set to 0 ("-1"
// means the kernel's default interval). The kernel polls once at every write to that file, so
// the hold-off comes well before the first image command. What was switched off is recorded in
// the lock folder first, so that a run killed on the way leaves it for the next start to put
// back. Safe to call from the signal watcher while the run's thread uses it.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/write_phase.h"
#include "os/posix/media_polling_record.h"

namespace trevlomax {

class SysfsMediaPolling : public MediaPolling {
 public:
  explicit SysfsMediaPolling(std::filesystem::path lockDir, std::filesystem::path sysRoot = "/sys");
  // Puts back whatever is still held: a way out that skipped Restore.
  ~SysfsMediaPolling() override;
  SysfsMediaPolling(const SysfsMediaPolling&) = delete;
  SysfsMediaPolling& operator=(const SysfsMediaPolling&) = delete;

  PollingHold HoldOff(const std::string& node, std::string& reason) override;
  bool Restore(std::string& reason) override;

 private:
  // Writes the record of `held_` (removes it when nothing is held).
  bool KeepRecord(std::string& error) const;

  std::mutex mutex_;
  std::filesystem::path lockDir_;
  std::filesystem::path sys_;
  std::vector<HeldPolling> held_;
};

// The record a run left in `lockDir` (killed, power lost while the machine stayed up): every
// disk's value put back and the record removed. Call with the single-instance lock held. False,
// with a one-line reason, when a value could not be put back (the record stays for the next
// start) or the record is unreadable (it is removed).
bool RestoreLeftMediaPolling(const std::filesystem::path& lockDir, std::string& reason,
                             const std::filesystem::path& sysRoot = "/sys");

}  // namespace trevlomax
