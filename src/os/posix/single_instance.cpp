/*
 * Checks that only one run per key goes ahead by holding an exclusive, non-blocking flock on a
 * file named after the key in a lock directory. DirectoryProblem checks that directory first, and
 * Acquire opens the lock file and tries the lock. The InstanceLock keeps the descriptor until it
 * is destroyed, and closing it releases the lock. A start that finds the lock busy can reach the
 * running instance through the socket beside the lock file and send it an activate line.
 */
#include "os/single_instance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "os/safe_files.h"

namespace trevlomax {

namespace {

// As root the directory must be root's and closed to others: whoever can write it could put
// their own file, or a link, where the lock is looked for.
std::string DirectoryProblem(const std::filesystem::path& directory) {
  struct stat st {};
  if (::lstat(directory.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  // Group write counts only when the group is not root's: mode 0775 with gid 0 passes, but the
  // same mode with gid 100 is refused as root.
  const bool othersWrite = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0);
  if (::geteuid() == 0 && (st.st_uid != 0 || othersWrite))
    return "a directory other users can write to";
  return "";
}

}  // namespace

std::filesystem::path DefaultLockDirectory() {
  return ::geteuid() == 0 ? "/run/trevlomax" : "/run/lock";
}

InstanceLock::InstanceLock(std::filesystem::path directory, InstanceNames names)
    : directory_(std::move(directory)), names_(std::move(names)) {}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // the kernel drops the lock with the descriptor
}

bool InstanceLock::Held() const { return fd_ >= 0; }

std::string InstanceLock::LockPath() const {
  return (directory_ / (names_.key + ".lock")).string();
}

InstanceLock::Outcome InstanceLock::Acquire(std::string& error) {
  // Only the default root directory is created here; any other directory must already exist, or
  // DirectoryProblem reports why.
  if (::geteuid() == 0 && directory_ == DefaultLockDirectory() && !MakeDirectories(directory_.string(), error)) {
    error = "cannot take the single-instance lock: " + error;
    return Outcome::kFailed;
  }
  const std::string problem = DirectoryProblem(directory_);
  if (!problem.empty()) {
    error = "cannot take the single-instance lock in " + directory_.string() + ": " + problem;
    return Outcome::kFailed;
  }
  // Readable by its owner only: flock needs no more than read access.
  const int fd = OpenForWriting(LockPath(), WriteOpen::kAppend, error, 0600);
  if (fd < 0) {
    error = "cannot take the single-instance lock: " + error;
    return Outcome::kFailed;
  }
  int rc;
  // Retried while a signal interrupts the call; LOCK_NB makes a lock held elsewhere fail at once
  // with EWOULDBLOCK instead of waiting.
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved before close, which may overwrite errno.
    const int saved = errno;
    ::close(fd);
    // Busy is an outcome, not an error, so `error` is left untouched.
    if (saved == EWOULDBLOCK) return Outcome::kBusy;
    error = "cannot take the single-instance lock " + LockPath() + ": " + std::strerror(saved);
    return Outcome::kFailed;
  }
  fd_ = fd;
  return Outcome::kHeld;
}

std::string InstanceLock::SocketPath() const {
  return (directory_ / (names_.key + ".sock")).string();
}

bool AskRunningInstanceToActivate(const std::string& socketPath) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must hold the path plus its terminating zero, so a path as long as the array is
  // refused.
  if (socketPath.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (ok) {
    static const char kRequest[] = "activate\n";
    // True only when all 9 bytes go out; MSG_NOSIGNAL turns a closed peer into an error instead of
    // SIGPIPE.
    ok = ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRequest - 1);
  }
  ::close(fd);
  return ok;
}

}  // namespace trevlomax
