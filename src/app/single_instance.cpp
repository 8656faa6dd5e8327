/*
 * Keeps one running copy per machine through an exclusive flock on a key-named lock file in the
 * lock directory. A second start can send "activate\n" over a Unix stream socket of the same key.
 * The lock lasts as long as the InstanceLock keeps its descriptor.
 */
#include "app/single_instance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/window_texts.h"

namespace trevlomax {

InstanceLock::InstanceLock(std::filesystem::path directory) : directory_(std::move(directory)) {}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // the kernel drops the lock with the descriptor
}

bool InstanceLock::Acquire() {
  const std::string path = (directory_ / (std::string(window_text::kInstanceKey) + ".lock")).string();
  // A read-only descriptor still allows flock, so a lock file that exists but is not writable can
  // still guard the run.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // True without a descriptor: the run goes on while Held() reports false.
  if (fd < 0) return true;
  int rc;
  do {
    // The call is non-blocking and retried only when a signal interrupts it.
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    // Only a lock held elsewhere gives false; any other flock error lets the run go on unguarded.
    return !busy;
  }
  fd_ = fd;
  return true;
}

std::string InstanceLock::SocketPath() const {
  return (directory_ / (std::string(window_text::kInstanceKey) + ".sock")).string();
}

bool AskRunningInstanceToActivate(const std::string& socketPath) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path plus its terminating NUL must fit in sun_path; a longer one gives false.
  if (socketPath.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (ok) {
    static const char kRequest[] = "activate\n";
    // The request is sent without its NUL, and MSG_NOSIGNAL keeps a peer that has gone from
    // raising SIGPIPE. A short send counts as failure.
    ok = ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRequest - 1);
  }
  ::close(fd);
  return ok;
}

}  // namespace trevlomax
