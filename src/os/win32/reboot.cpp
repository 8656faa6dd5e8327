#include <windows.h>

#include <cstdio>

#include "os/real_system.h"

namespace trevlomax {

namespace {

// ERROR_SUCCESS when the privilege is on; else the Windows error that kept it off.
DWORD EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return GetLastError();
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // After a successful AdjustTokenPrivileges the last error is ERROR_NOT_ALL_ASSIGNED when the
  // account does not hold the privilege, ERROR_SUCCESS when it is on.
  const bool called = LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid) &&
                      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (called) return error;
  return error != ERROR_SUCCESS ? error : ERROR_INVALID_FUNCTION;
}

}  // namespace

void RealSystem::RequestReboot() {
  // Orderly: every program is asked to close and may save its work; none is closed by force.
  const DWORD reason = SHTDN_REASON_MAJOR_SOFTWARE | SHTDN_REASON_MINOR_INSTALLATION | SHTDN_REASON_FLAG_PLANNED;
  // Asked for even without the privilege, as before: Windows decides, and says why it refused.
  if (const DWORD error = EnableShutdownPrivilege(); error != ERROR_SUCCESS) {
    std::fprintf(stderr, "trevlomax: the shutdown privilege could not be enabled (Windows error %lu); asking for the restart anyway\n",
                 static_cast<unsigned long>(error));
  }
  if (ExitWindowsEx(EWX_REBOOT, reason)) return;
  std::fprintf(stderr, "trevlomax: the computer could not be restarted (Windows error %lu); restart it yourself\n",
               static_cast<unsigned long>(GetLastError()));
}

}  // namespace trevlomax
