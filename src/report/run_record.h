#pragma once
// What one run leaves for a script: the drives seen, the questions and their answers, the
// message shown, the last sense of a failed command. Filled by the recording Transport and
// Window (run_recorder.h), turned into the result record at the end.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trevlomax {

struct DriveRecord {
  uint16_t address = 0;  // DriveAddress
  std::string node;      // device node or emulated address
  std::string vendor, product;
  std::string revisionBefore;  // the first identity read
  std::string revisionAfter;   // the last identity read
  bool updated = false;        // "Update Successful" was shown for it
};

struct RunRecord {
  std::vector<DriveRecord> drives;  // CD/DVD drives at LUN 0, in DriveAddress order
  bool adminDeclined = false;       // No to the administrator question
  bool versionDeclined = false;     // No to the same-version or older-version question
  bool noCompatibleDrive = false;   // drives, but none the firmware fits
  bool noDeviceShown = false;       // the "no device" box
  std::string message;              // the last message box shown with OK only
  std::string cause;                // why no drive could be reached, when known
  std::optional<std::array<uint8_t, 3>> lastSense;  // key, ASC, ASCQ of the last failed command
};

// The record as a run shares it: the run's thread fills it, while a signal's watcher may end the
// run and write it at any moment. Every access holds the lock; the writer reads a copy.
class SharedRunRecord {
 public:
  template <class Change>
  void Update(Change&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(record_);
  }
  RunRecord Copy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
  }

 private:
  mutable std::mutex mutex_;
  RunRecord record_;
};

enum class Outcome { Updated, UpToDateDeclined, Declined, NoDrive, NoCompatibleDrive, Busy, Error, Interrupted };

const char* OutcomeName(Outcome outcome);

// How the run ended besides its exit code.
struct RunEnding {
  bool busy = false;       // another copy holds the lock
  bool exception = false;  // the run stopped on an unexpected error
  std::string exceptionText;
  std::string signal;  // the signal that ended the run ("SIGTERM"), empty when none did
};

Outcome ClassifyRun(const RunRecord& record, int32_t exitCode, const RunEnding& ending);

}  // namespace trevlomax
