#pragma once
// One running copy per machine: an flock'd file named by the caller's key, and a local socket
// of the same key through which a second start asks the first to come forward.
// Run as root, the lock lives in a directory only root can write, in a file only root can open,
// so no other user can hold it. On Windows (win32/single_instance.cpp) the lock is a named
// mutex owned by the administrators and open to them only; a mutex of that name that another
// program made first stops the run (kFailed). The window is found by the title it is given.
#include <filesystem>
#include <string>

namespace trevlomax {

// The names a running copy is known by: `key` names the lock (and the socket beside it); on
// Windows the running copy's window is found by `windowTitle`.
struct InstanceNames {
  std::string key;
  std::string windowTitle;
};

// Where the lock lives when no directory is given: /run/trevlomax for root, /run/lock otherwise.
std::filesystem::path DefaultLockDirectory();

class InstanceLock {
 public:
  enum class Outcome {
    kHeld,     // this run holds the lock
    kBusy,     // another instance holds it
    kFailed,   // it could not be taken for another reason: the run must not go on
  };

  InstanceLock(std::filesystem::path directory, InstanceNames names);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // kFailed sets `error` to a message naming the path and the reason.
  Outcome Acquire(std::string& error);
  bool Held() const;
  std::string LockPath() const;
  std::string SocketPath() const;

 private:
  std::filesystem::path directory_;
  InstanceNames names_;
#ifdef _WIN32
  void* mutex_ = nullptr;  // a named mutex, gone with the last handle (or the process)
#else
  int fd_ = -1;
#endif
};

// Tells the running copy to restore, raise and activate its window. False when nobody listens.
// On Windows `socketPath` is the window title the running copy's window carries.
bool AskRunningInstanceToActivate(const std::string& socketPath);

}  // namespace trevlomax
