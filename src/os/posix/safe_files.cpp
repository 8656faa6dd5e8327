#include "os/safe_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "os/safe_files_shared.h"

namespace trevlomax {

namespace {

using safe_files::CannotWrite;

std::string Reason(int error) { return std::strerror(error); }

// Why an existing entry may not be written through, or empty when it may.
std::string RefusalOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_uid != ::geteuid()) return "owned by another user";
  if (st.st_nlink != 1) return "it has other hard links";
  return "";
}

void ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Why a folder on the way to the one written into may not be used, or empty when it may. The
// folder written into (`last`) must be our own and writable by nobody else; a folder above it
// may also be root's, and a shared one (such as /tmp) only with the sticky bit, so that nobody
// can rename or replace what lies below it.
std::string FolderRefusal(const struct stat& st, bool last) {
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  const uid_t me = ::geteuid();
  if (st.st_uid != me && (last || st.st_uid != 0)) return "owned by another user";
  const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (othersWrite && (last || (st.st_mode & S_ISVTX) == 0)) return "writable by other users";
  return "";
}

std::string CannotUseFolder(const std::filesystem::path& folder, const std::string& reason) {
  return "cannot create the folder " + folder.string() + ": " + reason;
}

// Opens the folder `path` one component at a time from "/" (or the current folder) without
// following a link at any of them, making missing ones 0755 when `create`; each must pass
// FolderRefusal. A descriptor of the folder, or -1 with `error` naming the component and why.
int OpenFolder(const std::string& path, bool create, std::string& error) {
  const std::filesystem::path whole(path);
  std::vector<std::string> names;
  for (const auto& part : whole.relative_path()) {
    if (!part.empty() && part != ".") names.push_back(part.string());
  }
  std::filesystem::path sofar = whole.root_path();
  int fd = ::open(whole.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = CannotUseFolder(whole.is_absolute() ? sofar : ".", Reason(errno));
    return -1;
  }
  struct stat st {};
  if (whole.is_absolute() || names.empty()) {
    const std::string refusal = ::fstat(fd, &st) != 0 ? Reason(errno) : FolderRefusal(st, names.empty());
    if (!refusal.empty()) {
      ::close(fd);
      error = CannotUseFolder(whole.is_absolute() ? sofar : ".", refusal);
      return -1;
    }
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const char* name = names[i].c_str();
    sofar /= names[i];
    const bool made = create && ::mkdirat(fd, name, kDirectoryMode) == 0;
    int next = -1;
    std::string refusal;
    if (create && !made && errno != EEXIST) {
      refusal = Reason(errno);
    } else if ((next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
      const int saved = errno;
      refusal = (saved == ELOOP || saved == ENOTDIR) && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0
                    ? FolderRefusal(st, false)
                    : Reason(saved);
      if (refusal.empty()) refusal = Reason(saved);
    } else {
      if (made) ::fchmod(next, kDirectoryMode);  // the umask does not decide who may write here
      refusal = ::fstat(next, &st) != 0 ? Reason(errno) : FolderRefusal(st, i + 1 == names.size());
    }
    ::close(fd);
    fd = next;
    if (!refusal.empty()) {
      if (fd >= 0) ::close(fd);
      error = CannotUseFolder(sofar, refusal);
      return -1;
    }
  }
  return fd;
}

int OpenExistingAt(int dirFd, const std::string& name, const std::string& path, int flags, std::string& error) {
  // Looked at first so that a device or FIFO is never opened; decided again on the descriptor.
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    error = CannotWrite(path, Reason(errno));
    return -1;
  }
  std::string refusal = RefusalOf(st);
  if (!refusal.empty()) {
    error = CannotWrite(path, refusal);
    return -1;
  }
  const int fd = ::openat(dirFd, name.c_str(), flags);
  if (fd < 0) {
    error = CannotWrite(path, errno == ELOOP ? "it is a symbolic link" : Reason(errno));
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    refusal = Reason(errno);
  } else {
    refusal = RefusalOf(st);
  }
  if (!refusal.empty()) {
    ::close(fd);
    error = CannotWrite(path, refusal);
    return -1;
  }
  return fd;
}

int OpenForWritingAt(int dirFd, const std::string& name, const std::string& path, WriteOpen how, std::string& error,
                     mode_t mode) {
  const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                    (how == WriteOpen::kAppend ? O_APPEND : 0);
  int fd = ::openat(dirFd, name.c_str(), flags | O_CREAT | O_EXCL, mode);
  if (fd >= 0) {
    ::fchmod(fd, mode);  // the umask does not decide who may read what we write
  } else if (errno != EEXIST) {
    error = CannotWrite(path, Reason(errno));
    return -1;
  } else {
    fd = OpenExistingAt(dirFd, name, path, flags, error);
    if (fd < 0) return -1;
    if (how == WriteOpen::kEmpty && ::ftruncate(fd, 0) != 0) {
      error = CannotWrite(path, Reason(errno));
      ::close(fd);
      return -1;
    }
  }
  ClearNonBlocking(fd);
  return fd;
}

std::FILE* StreamOf(int fd, const std::string& path, WriteOpen how, std::string& error) {
  std::FILE* file = ::fdopen(fd, how == WriteOpen::kAppend ? "a" : "w");
  if (!file) {
    error = CannotWrite(path, Reason(errno));
    ::close(fd);
  }
  return file;
}

bool IsKernelPseudoFilesystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case SECURITYFS_MAGIC:
    case TRACEFS_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

int OpenForWriting(const std::string& path, WriteOpen how, std::string& error, mode_t mode) {
  return OpenForWritingAt(AT_FDCWD, path, path, how, error, mode);
}

std::FILE* OpenStreamForWriting(const std::string& path, WriteOpen how, std::string& error) {
  const int fd = OpenForWriting(path, how, error);
  return fd < 0 ? nullptr : StreamOf(fd, path, how, error);
}

std::FILE* OpenStreamInFolder(const std::string& folder, const std::string& name, WriteOpen how, std::string& error) {
  const int dirFd = OpenFolder(folder, false, error);
  if (dirFd < 0) return nullptr;
  const std::string path = (std::filesystem::path(folder) / name).string();
  const int fd = OpenForWritingAt(dirFd, name, path, how, error, kFileMode);
  ::close(dirFd);
  return fd < 0 ? nullptr : StreamOf(fd, path, how, error);
}

namespace safe_files {

int64_t WriteSome(int fd, const uint8_t* data, size_t size) {
  for (;;) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// EINVAL: a FIFO or character device (/dev/null), which has nothing to sync.
int SyncStream(std::FILE* file) { return ::fsync(::fileno(file)) != 0 && errno != EINVAL ? errno : 0; }

std::string CloseFailureReason(int savedError) { return savedError ? Reason(savedError) : "write error"; }

}  // namespace safe_files

namespace {

// Why ReplaceFile leaves an existing entry alone, or empty when it may go ahead.
std::string ReplaceRefusal(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  if (S_ISSOCK(st.st_mode)) return "it is a socket";
  if (S_ISBLK(st.st_mode)) return "it is a block device";
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return "not a regular file";
  return "";
}

// A FIFO or character device (a pipe to a reader, /dev/null) is written as it is: replacing the
// node with a file would break it for everybody else.
bool WriteInPlace(const std::string& path, const struct stat& seen, const void* data, size_t size, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = CannotWrite(path, errno == ENXIO && S_ISFIFO(seen.st_mode) ? "nobody is reading the FIFO"
                              : errno == ELOOP                         ? "it is a symbolic link"
                                                                       : Reason(errno));
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && st.st_dev == seen.st_dev && st.st_ino == seen.st_ino &&
            (st.st_mode & S_IFMT) == (seen.st_mode & S_IFMT);
  if (!ok) error = CannotWrite(path, "it was replaced while it was opened");
  ClearNonBlocking(fd);
  ok = ok && WriteAll(fd, data, size, path, error);
  if (::close(fd) != 0 && ok) {
    error = CannotWrite(path, Reason(errno));
    ok = false;
  }
  return ok;
}

}  // namespace

bool ReplaceFile(const std::string& path, const void* data, size_t size, mode_t mode, std::string& error) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    const std::string refusal = ReplaceRefusal(existing);
    if (!refusal.empty()) {
      error = CannotWrite(path, refusal);
      return false;
    }
    if (!S_ISREG(existing.st_mode)) return WriteInPlace(path, existing, data, size, error);
  } else if (errno != ENOENT) {
    error = CannotWrite(path, Reason(errno));
    return false;
  }
  const std::filesystem::path target(path);
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  // Appended piece by piece: GCC 12 at -O2 reports a false overlap for "." + string&&.
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string temp = (dir / name).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0 && errno == ENOENT) {
    error = CannotWrite(path, "the folder " + dir.string() + " does not exist");
    return false;
  }
  if (fd < 0) {
    error = CannotWrite(path, "no temporary file in " + dir.string() + ": " + Reason(errno));
    return false;
  }
  bool ok = true;
  if (::fchmod(fd, mode) != 0) {
    error = CannotWrite(path, Reason(errno));
    ok = false;
  }
  ok = ok && WriteAll(fd, data, size, path, error);
  if (ok && ::fsync(fd) != 0) {
    error = CannotWrite(path, Reason(errno));
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = CannotWrite(path, Reason(errno));
    ok = false;
  }
  // A regular file or nothing was there; rename never follows a link put there since.
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    error = CannotWrite(path, Reason(errno));
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool IsFifoOrCharacterDevice(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

bool MakeDirectories(const std::string& path, std::string& error) {
  const int fd = OpenFolder(path, true, error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, size_t maxSize, std::string& error) {
  error.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = "cannot open " + path + ": " + Reason(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "cannot read " + path + ": not a regular file";
    return std::nullopt;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open " + path + ": " + Reason(errno);
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> result;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || IsKernelPseudoFilesystem(fd)) {
    error = "cannot read " + path + ": not a regular file";
  } else {
    const auto readSome = [fd](uint8_t* into, size_t room, std::string& reason) -> int64_t {
      for (;;) {
        const ssize_t n = ::read(fd, into, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) reason = Reason(errno);
        return n;
      }
    };
    result = safe_files::ReadKnownSize(path, static_cast<uint64_t>(st.st_size), maxSize, readSome, error);
  }
  ::close(fd);
  return result;
}

void ReopenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace trevlomax
