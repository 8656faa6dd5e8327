/*
 * Asks Windows for a planned reboot after enabling the shutdown privilege in the process token,
 * and reports the Windows error on stderr when either step fails.
 */
#include <windows.h>

#include <cstdio>

#include "core/system.h"

namespace trevlomax {

namespace {

// AdjustTokenPrivileges can succeed without granting the privilege, setting
// ERROR_NOT_ALL_ASSIGNED; the GetLastError check turns that case into false.
bool EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool ok = LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid) &&
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
            GetLastError() == ERROR_SUCCESS;
  // Closed on every path once the token was opened, whatever the lookup or the adjustment did.
  CloseHandle(token);
  return ok;
}

}  // namespace

void RealSystem::RequestReboot() {
  // Orderly: every program is asked to close and may save its work; none is closed by force.
  const DWORD reason = SHTDN_REASON_MAJOR_SOFTWARE | SHTDN_REASON_MINOR_INSTALLATION | SHTDN_REASON_FLAG_PLANNED;
  // ExitWindowsEx is tried only with the privilege enabled; success only starts the reboot, so the
  // call returns at once.
  if (EnableShutdownPrivilege() && ExitWindowsEx(EWX_REBOOT, reason)) return;
  std::fprintf(stderr, "trevlomax: the computer could not be restarted (Windows error %lu); restart it yourself\n",
               static_cast<unsigned long>(GetLastError()));
}

}  // namespace trevlomax
