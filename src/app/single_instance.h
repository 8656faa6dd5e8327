#pragma once
// One running copy per machine: an flock'd file keyed on the application title, and a local
// socket of the same key through which a second start asks the first to come forward.
#include <filesystem>
#include <string>

namespace trevlomax {


class InstanceLock {
 public:
  explicit InstanceLock(std::filesystem::path directory);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // False when another process holds the lock. When the lock file cannot be opened at all
  // (no such directory, no permission) the run goes on unguarded rather than refusing to start.
  bool Acquire();
  bool Held() const { return fd_ >= 0; }
  std::string SocketPath() const;

 private:
  std::filesystem::path directory_;
  int fd_ = -1;
};

// Tells the running copy to restore, raise and activate its window. False when nobody listens.
bool AskRunningInstanceToActivate(const std::string& socketPath);

}  // namespace trevlomax
