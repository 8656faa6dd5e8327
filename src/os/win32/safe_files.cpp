// Windows: the same promises as on Linux, in Windows' terms. A reparse point (symbolic link,
// junction) at the named path is never written through, only regular disk files with one link
// owned by the administrators, the system or the running user are reused, and a replaced file is
// written beside its target and moved over it in one step. Folders are made one by one, none
// through a junction, and only where administrators, the system or the running user own every
// folder on the way. Access rights come from the folder (ACL inheritance), so the mode arguments
// are not used; a folder made here is the administrators' and the system's, readable by users.
#include "os/safe_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#undef ReplaceFile  // windows.h's name for ReplaceFileW; ours is the one declared in safe_files.h

#include <sddl.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "core/win32_access.h"
#include "core/win32_owner.h"
#include "core/win32_text.h"
#include "os/safe_files_shared.h"

namespace trevlomax {

namespace {

using safe_files::CannotWrite;

std::string LastErrorText() { return SystemErrorText(GetLastError()); }

// The name's own attributes have the reparse point flag even where an open follows the link
// (wine's does; Windows opens the link itself).
bool NamesReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Why an open handle may not be written or read through, or empty when it may. The owner counts
// for writing only: reading takes any regular file.
std::string RefusalOf(HANDLE handle, bool forWriting) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return "not a regular file";
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return LastErrorText();
  win32_access::EntryFacts facts;
  facts.reparsePoint = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!forWriting) {
    facts.owner = win32_access::Owner::kRunningUser;
  } else {
    const ObjectOwner owner = FileOwner(handle);
    facts.owner = owner.owner;
    facts.ownerName = owner.name;
  }
  const std::string refusal = win32_access::EntryRefusal(facts, false);
  if (!refusal.empty()) return refusal;
  if (forWriting && info.nNumberOfLinks != 1) return "it has other hard links";
  return "";
}

// The walk's view of Windows: each folder opened as itself and held, without the right to
// delete, so that nobody renames or replaces it until the walk is over.
class Win32FolderOps : public win32_access::FolderWalkOps {
 public:
  ~Win32FolderOps() override {
    for (HANDLE handle : held_) CloseHandle(handle);
  }

  std::optional<win32_access::EntryFacts> Open(const std::string& path, uint32_t& error) override {
    const std::wstring wide = Widen(path);
    const bool namedReparse = NamesReparsePoint(wide);
    const HANDLE handle = CreateFileW(wide.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      return std::nullopt;
    }
    held_.push_back(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
      error = GetLastError();
      return std::nullopt;
    }
    win32_access::EntryFacts facts;
    facts.reparsePoint = namedReparse || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const ObjectOwner owner = FileOwner(handle);
    facts.owner = owner.owner;
    facts.ownerName = owner.name;
    return facts;
  }

  bool CreateFolder(const std::string& path, uint32_t& error) override {
    // Not inherited from the parent: c:\ lets every user change what is made below it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", SDDL_REVISION_1, &descriptor, nullptr)) {
      error = GetLastError();
      return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool made = CreateDirectoryW(Widen(path).c_str(), &attributes) != 0;
    error = made ? 0 : GetLastError();
    LocalFree(descriptor);
    return made;
  }

  std::string ErrorText(uint32_t error) const override { return SystemErrorText(error); }

 private:
  std::vector<HANDLE> held_;
};

// The handle as a C run-time descriptor (closing the descriptor closes the handle).
int AsDescriptor(HANDLE handle, int flags, const std::string& path, std::string& error) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
    error = CannotWrite(path, "no descriptor for it");
  }
  return fd;
}

int OpenWritable(const std::string& path, WriteOpen how, bool text, std::string& error) {
  if (NamesReparsePoint(Widen(path))) {
    error = CannotWrite(path, "it is a junction or symbolic link");
    return -1;
  }
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which RefusalOf then refuses.
  // READ_CONTROL: the owner is read through this handle.
  const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_WRITE | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = CannotWrite(path, LastErrorText());
    return -1;
  }
  const std::string refusal = RefusalOf(handle, true);
  if (!refusal.empty()) {
    CloseHandle(handle);
    error = CannotWrite(path, refusal);
    return -1;
  }
  LARGE_INTEGER zero{};
  const bool positioned = how == WriteOpen::kEmpty ? SetEndOfFile(handle) != 0
                                                   : SetFilePointerEx(handle, zero, nullptr, FILE_END) != 0;
  if (!positioned) {
    error = CannotWrite(path, LastErrorText());
    CloseHandle(handle);
    return -1;
  }
  const int flags = _O_WRONLY | (how == WriteOpen::kAppend ? _O_APPEND : 0) | (text ? _O_TEXT : _O_BINARY);
  return AsDescriptor(handle, flags, path, error);
}

}  // namespace

int OpenForWriting(const std::string& path, WriteOpen how, std::string& error, mode_t /*mode*/) {
  return OpenWritable(path, how, false, error);
}

// Text mode: lines end in CR LF, as Windows programs write their logs.
std::FILE* OpenStreamForWriting(const std::string& path, WriteOpen how, std::string& error) {
  const int fd = OpenWritable(path, how, true, error);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, how == WriteOpen::kAppend ? "at" : "wt");
  if (!file) {
    error = CannotWrite(path, "no stream for it");
    _close(fd);
  }
  return file;
}

namespace safe_files {

int64_t WriteSome(int fd, const uint8_t* data, size_t size) {
  const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  return _write(fd, data, chunk);
}

// On the disk, not only in the system's cache: a restart may follow.
int SyncStream(std::FILE* file) { return _commit(_fileno(file)) == 0 ? 0 : (errno != 0 ? errno : EIO); }

std::string CloseFailureReason(int /*savedError*/) { return "write error"; }

}  // namespace safe_files

bool ReplaceFile(const std::string& path, const void* data, size_t size, mode_t /*mode*/, std::string& error) {
  const std::filesystem::path target = std::filesystem::path(Widen(path));
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(L".");
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::filesystem::path temp;
  for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temp = dir / (L"." + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                  std::to_wstring(GetTickCount64() + attempt));
    // CREATE_NEW: a name that exists, a link among them, is never opened.
    handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
    error = CannotWrite(path, "the folder " + Narrow(dir.wstring()) + " does not exist");
    return false;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error = CannotWrite(path, "no temporary file in " + Narrow(dir.wstring()) + ": " + LastErrorText());
    return false;
  }
  const int fd = AsDescriptor(handle, _O_WRONLY | _O_BINARY, path, error);
  bool ok = fd >= 0 && WriteAll(fd, data, size, path, error);
  if (ok && _commit(fd) != 0) {
    error = CannotWrite(path, "cannot flush it");
    ok = false;
  }
  if (fd >= 0) _close(fd);
  // MoveFileEx replaces a link at the target itself, never what it points to.
  if (ok && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = CannotWrite(path, LastErrorText());
    ok = false;
  }
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

bool IsFifoOrCharacterDevice(const std::string& /*path*/) { return false; }

bool MakeDirectories(const std::string& path, std::string& error) {
  Win32FolderOps ops;
  error = win32_access::WalkFolders(ops, path);
  return error.empty();
}

std::FILE* OpenStreamInFolder(const std::string& folder, const std::string& name, WriteOpen how, std::string& error) {
  // The same path as before; the file itself is still opened without following a reparse point.
  return OpenStreamForWriting((std::filesystem::path(folder) / name).string(), how, error);
}

std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, size_t maxSize, std::string& error) {
  error.clear();
  const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot open " + path + ": " + LastErrorText();
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> result;
  LARGE_INTEGER size{};
  if (!RefusalOf(handle, false).empty() || !GetFileSizeEx(handle, &size)) {
    error = "cannot read " + path + ": not a regular file";
  } else {
    const auto readSome = [handle](uint8_t* into, size_t room, std::string& reason) -> int64_t {
      DWORD n = 0;
      if (ReadFile(handle, into, static_cast<DWORD>(room), &n, nullptr)) return n;
      reason = LastErrorText();
      return -1;
    };
    result = safe_files::ReadKnownSize(path, static_cast<uint64_t>(size.QuadPart), maxSize, readSome, error);
  }
  CloseHandle(handle);
  return result;
}

void ReopenClosedStandardDescriptors() {
  // A program started without standard handles (a window program from the desktop) gets NUL.
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
    const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
}

}  // namespace trevlomax
