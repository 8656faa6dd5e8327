/*
 * Linux answers to the platform questions: isatty on standard output and error, and "/" as the log
 * root.
 */
#include <unistd.h>

#include "os/platform.h"

namespace trevlomax {

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

std::filesystem::path DefaultLogRoot() { return "/"; }

}  // namespace trevlomax
