#pragma once
// What the tools ask the operating system: whether standard output or error is a terminal, and
// where the exit-code log folder lies. Linux: posix/platform.cpp; Windows: win32/platform.cpp.
#include <filesystem>

namespace trevlomax {

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();
// The root that "kt/bin/logs" hangs from: "/" on Linux, "c:\" on Windows.
std::filesystem::path DefaultLogRoot();

}  // namespace trevlomax
