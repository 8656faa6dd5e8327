/*
 * The Windows side of start-up: SPTI transport, a no-drive cause that depends on whether the
 * process runs elevated, console detection for standard output, and "c:\" as the log root.
 */
#include "app/platform.h"

#include <windows.h>

#include "command/spti/spti_transport.h"

namespace trevlomax {

namespace {

bool Elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // Any failing step (opening the token or reading its elevation) counts as not elevated.
  const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                  elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return ok;
}

}  // namespace

std::unique_ptr<Transport> MakeDeviceTransport() { return MakeSptiTransport(); }

std::function<std::string()> NoDriveCauseFinder() {
  return [] {
    // Missing elevation is reported before the general no-drive cause.
    if (!Elevated()) return std::string("the drives can be opened only by a program run as administrator");
    return std::string("no CD/DVD drive (\\\\.\\CdRom0 and on) could be opened");
  };
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, so output redirected to a file or pipe gives
  // false.
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::filesystem::path DefaultLogRoot() { return "c:\\"; }

}  // namespace trevlomax
