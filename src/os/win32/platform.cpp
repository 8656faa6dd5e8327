#include "os/platform.h"

#include <io.h>
#include <windows.h>

namespace trevlomax {

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// The C run-time's view: a console, or a character device such as NUL.
bool StandardErrorIsTerminal() { return _isatty(2) != 0; }

std::filesystem::path DefaultLogRoot() { return "c:\\"; }

}  // namespace trevlomax
