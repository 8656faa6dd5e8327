// One running copy per machine on Windows: a named mutex in the global namespace, keyed on the
// application title, that only administrators and the system can open (a standard user's
// program cannot take it over); the running copy's window is found by its title.
#include "app/single_instance.h"

#include <windows.h>
#include <sddl.h>

#include "core/win32_text.h"
#include "app/window_texts.h"

namespace trevlomax {

namespace {

// The lock directory only separates test runs on Windows: it becomes part of the name.
std::wstring MutexName(const std::filesystem::path& directory) {
  std::wstring name = L"Global\\" + Widen(window_text::kInstanceKey);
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

InstanceLock::InstanceLock(std::filesystem::path directory) : directory_(std::move(directory)) {}

InstanceLock::~InstanceLock() {
  if (mutex_) CloseHandle(mutex_);
}

bool InstanceLock::Held() const { return mutex_ != nullptr; }

std::string InstanceLock::LockPath() const { return Narrow(MutexName(directory_)); }

InstanceLock::Outcome InstanceLock::Acquire(std::string& error) {
  // Administrators and the system only: protected from inheritance of looser rights.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    error = "cannot take the single-instance lock: " + SystemErrorText(GetLastError());
    return Outcome::kFailed;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE mutex = CreateMutexW(&attributes, FALSE, MutexName(directory_).c_str());
  const DWORD code = GetLastError();
  LocalFree(descriptor);
  if (mutex && code == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return Outcome::kBusy;
  }
  if (!mutex) {
    error = "cannot take the single-instance lock " + LockPath() + ": " + SystemErrorText(code);
    return Outcome::kFailed;
  }
  mutex_ = mutex;
  return Outcome::kHeld;
}

std::string InstanceLock::SocketPath() const { return window_text::kApplicationTitle; }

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
