#include "os/platform.h"

#include <windows.h>

namespace trevlomax {

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::filesystem::path DefaultLogRoot() { return "c:\\"; }

}  // namespace trevlomax
