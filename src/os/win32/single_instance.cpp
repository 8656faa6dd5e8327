// One running copy per machine on Windows: a named mutex in the global namespace, named by the
// caller's key, owned by the administrators and open to them and the system only; the
// running copy's window is found by its title. Any user can make a mutex of that name first, so
// an existing one is judged by its owner (win32_access.h): a name taken by another program stops
// the run with an error instead of passing for a running copy (which ends with 0).
#include "os/single_instance.h"

#include <windows.h>
#include <sddl.h>

#include <iostream>

#include "core/win32_access.h"
#include "core/win32_owner.h"
#include "core/win32_text.h"

namespace trevlomax {

namespace {

// The lock directory only separates test runs on Windows: it becomes part of the name.
std::wstring MutexName(const std::string& key, const std::filesystem::path& directory) {
  std::wstring name = L"Global\\" + Widen(key);
  if (!directory.empty()) {
    std::wstring extra = directory.wstring();
    for (wchar_t& c : extra)
      if (c == L'\\' || c == L'/' || c == L':') c = L'_';
    name += L" " + extra;
  }
  return name;
}

}  // namespace

std::filesystem::path DefaultLockDirectory() { return {}; }

InstanceLock::InstanceLock(std::filesystem::path directory, InstanceNames names)
    : directory_(std::move(directory)), names_(std::move(names)) {}

InstanceLock::~InstanceLock() {
  if (mutex_) CloseHandle(mutex_);
}

bool InstanceLock::Held() const { return mutex_ != nullptr; }

std::string InstanceLock::LockPath() const { return Narrow(MutexName(names_.key, directory_)); }

namespace {

// Administrators and the system only, protected from inheritance of looser rights; owned by the
// administrators, which a run without their rights cannot set: it owns its mutex itself.
HANDLE MakeMutex(const std::wstring& name, bool ownedByAdministrators, DWORD& code) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const wchar_t* text = ownedByAdministrators ? L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)" : L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor, nullptr)) {
    code = GetLastError();
    return nullptr;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE mutex = CreateMutexW(&attributes, FALSE, name.c_str());
  code = GetLastError();
  LocalFree(descriptor);
  return mutex;
}

}  // namespace

InstanceLock::Outcome InstanceLock::Acquire(std::string& error) {
  using namespace win32_access;
  const std::wstring name = MutexName(names_.key, directory_);
  DWORD code = 0;
  HANDLE mutex = MakeMutex(name, true, code);
  if (!mutex && code == ERROR_INVALID_OWNER) mutex = MakeMutex(name, false, code);
  MutexAttempt attempt;
  attempt.opened = mutex != nullptr;
  attempt.existed = mutex && code == ERROR_ALREADY_EXISTS;
  attempt.error = mutex ? 0 : code;
  attempt.elevated = RunningElevated();
  ObjectOwner owner;
  if (attempt.existed) {
    owner = KernelObjectOwner(mutex);
    attempt.owner = owner.owner;
  }
  const InstanceVerdict verdict = JudgeInstanceMutex(attempt);
  if (verdict != InstanceVerdict::kHeld && mutex) CloseHandle(mutex);
  switch (verdict) {
    case InstanceVerdict::kHeld:
      mutex_ = mutex;
      return Outcome::kHeld;
    case InstanceVerdict::kBusy:
      return Outcome::kBusy;
    case InstanceVerdict::kBusyNoAccess:
      std::cerr << "trevlomax: the single-instance lock " << LockPath()
                << " exists and this run may not open it: a copy run as administrator (possibly by another user) "
                   "holds it, or another program took the name\n";
      return Outcome::kBusy;
    case InstanceVerdict::kTaken:
      // Should a copy's window be up all the same, it comes forward.
      AskRunningInstanceToActivate(SocketPath());
      error = "the single-instance lock " + LockPath() + " was made by another program, not by a copy of this tool (" +
              (attempt.opened ? "it is owned by " + (owner.name.empty() ? std::string("an unknown owner") : owner.name)
                              : std::string("administrators may not open it")) +
              "); the update cannot be guarded against a second copy";
      return Outcome::kFailed;
    case InstanceVerdict::kFailed:
      break;
  }
  error = "cannot take the single-instance lock " + LockPath() + ": " + SystemErrorText(attempt.error);
  return Outcome::kFailed;
}

std::string InstanceLock::SocketPath() const { return names_.windowTitle; }

// The running copy's application window (hidden, titled like the application) is found by its
// title; it and its last active pop-up (the form, or a box the form shows) are restored when
// minimised, and that pop-up comes to the front.
bool AskRunningInstanceToActivate(const std::string& title) {
  HWND found = FindWindowW(nullptr, Widen(title).c_str());
  if (!found) return false;
  HWND popup = GetLastActivePopup(found);
  if (IsIconic(found)) ShowWindow(found, SW_RESTORE);
  if (popup != found && IsIconic(popup)) ShowWindow(popup, SW_RESTORE);
  SetForegroundWindow(popup);
  return true;
}

}  // namespace trevlomax
