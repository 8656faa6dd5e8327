#pragma once
// The command line: the options the tool has always had ("/au", "/s", "/sm", "/lfo") and the
// GNU-style extensions (--simulate, --trace, --console, --help, --version).
#include <string>
#include <vector>

namespace trevlomax {

// Whole-argument comparison after conversion to lower case; "-s", "s" and "/silent" are not options.
bool IsSilentOption(const std::string& argument);  // "/au", "/s", "/sm"
bool IsLogOption(const std::string& argument);     // "/lfo"

struct Extensions {
  bool console = false;
  bool help = false;
  bool version = false;
  bool simulate = false;
  std::string simulateFile;  // empty: the one built-in emulated drive
  std::string traceFile;     // empty: no trace
  std::string error;         // non-empty: the command line cannot be used
};

// Reads the extensions from argv[1..]; every other argument is left to the legacy scan.
Extensions ParseExtensions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace trevlomax
