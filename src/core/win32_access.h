#pragma once
// The decisions behind Windows' access checks, as pure functions so that every host tests
// them: whose folders, files and mutexes the tool trusts, which entry on a path it refuses, how
// a folder path is walked (and made) without following a junction, and what an existing
// single-instance mutex means. The calls into Windows are in win32_owner.cpp,
// os/win32/safe_files.cpp and os/win32/single_instance.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevlomax::win32_access {

// The Win32 error codes these decisions tell apart.
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kAlreadyExists = 183;

// Who owns an object, in the terms the tool trusts.
enum class Owner {
  kAdministrators,  // BUILTIN\Administrators
  kSystem,          // LocalSystem
  kRunningUser,     // the account running the tool
  kOther,           // anybody else: another user may change or replace the object
  kUnknown,         // no owner could be read
};
// Administrators, the system and the running user control the object only as far as the tool
// itself could.
bool Trusted(Owner owner);

struct EntryFacts {
  bool reparsePoint = false;  // a junction, a symbolic link or any other reparse point
  bool directory = false;
  Owner owner = Owner::kUnknown;
  std::string ownerName;  // the account (or SID) for the message
};

// Why the entry may not be used as a folder (`folder`) or as a file to write, or empty.
std::string EntryRefusal(const EntryFacts& facts, bool folder);

// A folder path split into its root ("c:\", "\\server\share\", "\" or "" for a relative path)
// and the folders below it, each as the path up to its end: "c:\kt\bin" gives "c:\kt", then
// "c:\kt\bin". '/' separates like '\'; empty and "." parts name no folder of their own.
struct FolderSteps {
  std::string root;
  std::vector<std::string> below;
};
FolderSteps SplitFolderPath(const std::string& path);

// What the walk asks of Windows.
class FolderWalkOps {
 public:
  virtual ~FolderWalkOps() = default;
  // The entry itself, a reparse point not followed, kept open (so that it cannot be renamed,
  // deleted or replaced) until the ops object goes away; nullopt with the Win32 error.
  virtual std::optional<EntryFacts> Open(const std::string& path, uint32_t& error) = 0;
  // A new folder that administrators and the system control; false with the Win32 error.
  virtual bool CreateFolder(const std::string& path, uint32_t& error) = 0;
  virtual std::string ErrorText(uint32_t error) const = 0;
};

// Walks the folders below the root one by one, making those that are missing, and stops at the
// first that may not be used. Empty when the whole path can be used, else a message naming the
// folder and the reason. The root itself is the volume's: it is not judged.
std::string WalkFolders(FolderWalkOps& ops, const std::string& path);

// What CreateMutexW did with the single-instance name.
struct MutexAttempt {
  bool opened = false;   // a handle came back
  bool existed = false;  // ERROR_ALREADY_EXISTS: the handle is to a mutex somebody else made
  uint32_t error = 0;    // when no handle came back
  Owner owner = Owner::kUnknown;  // of the existing mutex
  bool elevated = false;          // this run holds the administrators' rights
};

enum class InstanceVerdict {
  kHeld,          // this run made the mutex
  kBusy,          // a copy of the tool holds it
  kBusyNoAccess,  // held by a mutex this run may not open: a copy run as administrator
  kTaken,         // held by a mutex no copy of the tool makes: another program took the name
  kFailed,        // the mutex could not be made for another reason
};
// A copy of the tool always makes the mutex owned by the administrators (or, not elevated, by
// its user) and open to the administrators only. So an existing one owned by anybody else, or
// one an elevated run may not open, was not made by a copy of the tool.
InstanceVerdict JudgeInstanceMutex(const MutexAttempt& attempt);

}  // namespace trevlomax::win32_access
