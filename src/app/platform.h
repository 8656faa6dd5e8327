#pragma once
// What start-up takes from the operating system: the real drives' transport, the cause when no
// drive can be reached, whether standard output is a terminal, and where the exit-code log
// folder lies. Linux: platform_linux.cpp; Windows: win32/platform.cpp.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "command/transport.h"

namespace trevlomax {

std::unique_ptr<Transport> MakeDeviceTransport();
// Why no drive could be reached, for the "no drive" record; empty function when not known.
std::function<std::string()> NoDriveCauseFinder();
bool StandardOutputIsTerminal();
// The root that "kt/bin/logs" hangs from: "/" on Linux, "c:\" on Windows.
std::filesystem::path DefaultLogRoot();

}  // namespace trevlomax
