// The Windows program: a window program (no console of its own) that uses its caller's console
// for the options that talk on it, and its standard handles when a caller redirected them.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/carried_package.h"
#include "app/command_line.h"
#include "core/win32_text.h"
#include "front/win32/win32_front_end.h"
#include "os/safe_files.h"
#include "os/win32/execution_state.h"
#include "run/exit_codes.h"

namespace {

// The arguments as UTF-8, from the wide command line (the narrow one loses characters).
std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; wide && i < count; ++i) args.push_back(trevlomax::Narrow(wide[i]));
  if (wide) LocalFree(wide);
  return args;
}

// From the options as the program reads them: those that print, and a command line it will
// complain about.
bool TalksOnConsole(const trevlomax::Extensions& ext) {
  return ext.console || ext.help || ext.version || ext.list || ext.verbose || !ext.describeFile.empty() ||
         !ext.error.empty() || !ext.unknown.empty();
}

bool Redirected(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The caller's console, or a new one for the console front-end started from the desktop.
void UseConsole(bool needInput) {
  if (Redirected(STD_OUTPUT_HANDLE)) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && !(needInput && AllocConsole())) return;
  std::FILE* ignored = nullptr;
  freopen_s(&ignored, "CONOUT$", "w", stdout);
  freopen_s(&ignored, "CONOUT$", "w", stderr);
  if (!Redirected(STD_INPUT_HANDLE) || needInput) freopen_s(&ignored, "CONIN$", "r", stdin);
  std::ios::sync_with_stdio(true);
}

}  // namespace

int main() {
  std::vector<std::string> args = Arguments();
  const trevlomax::Extensions ext = trevlomax::ParseExtensions(args);
  if (TalksOnConsole(ext)) UseConsole(ext.console);
  trevlomax::ReopenClosedStandardDescriptors();
  try {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    trevlomax::GuiHooks gui;
    gui.usable = [] { return true; };
    gui.make = [](int&, char**) { return trevlomax::MakeWin32FrontEnd(); };
    trevlomax::ExecutionStateInhibitor awake;
    return trevlomax::AppMain(argc, argv.data(), trevlomax::CarriedPackage(), gui, &awake);
  } catch (const std::exception& e) {
    std::cerr << "trevlomax: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "trevlomax: unexpected failure\n";
  }
  return trevlomax::kExitFailure;
}
