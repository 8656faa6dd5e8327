#include "app/command_line.h"

#include <cctype>

namespace trevlomax {

namespace {

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool IsSilentOption(const std::string& argument) {
  const std::string a = Lower(argument);
  return a == "/au" || a == "/s" || a == "/sm";
}

bool IsLogOption(const std::string& argument) { return Lower(argument) == "/lfo"; }

Extensions ParseExtensions(const std::vector<std::string>& args) {
  Extensions e;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--console") {
      e.console = true;
    } else if (a == "--help") {
      e.help = true;
    } else if (a == "--version") {
      e.version = true;
    } else if (a == "--simulate") {
      e.simulate = true;
      e.simulateFile.clear();
    } else if (StartsWith(a, "--simulate=")) {
      e.simulate = true;
      e.simulateFile = a.substr(11);
      if (e.simulateFile.empty()) e.error = "--simulate= needs a file name";
    } else if (StartsWith(a, "--trace=")) {
      e.traceFile = a.substr(8);
      if (e.traceFile.empty()) e.error = "--trace= needs a file name";
    } else if (a == "--trace") {
      e.error = "--trace needs a file name: --trace=FILE";
    }
  }
  return e;
}

std::string UsageText() {
  return "Usage: trevlomax [/au | /s | /sm] [/lfo] [--simulate[=FILE]] [--trace=FILE] [--console]\n"
         "       trevlomax --help | --version\n"
         "\n"
         "  /au, /s, /sm       silent run: no window; the update starts by itself\n"
         "  /lfo               write the exit code to \"outfile\" in the current directory\n"
         "  --simulate[=FILE]  use emulated drives (FILE: a JSON description) instead of /dev/sg*\n"
         "  --trace=FILE       append one line per SCSI command to FILE\n"
         "  --console          use the terminal instead of a window\n"
         "  --help             show this text\n"
         "  --version          show the tool version and the carried firmware\n";
}

}  // namespace trevlomax
