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
    } else if (a == "--simulate-fast") {
      e.simulate = true;
      e.simulateFast = true;
    } else if (StartsWith(a, "--describe-drives=")) {
      e.describeFile = a.substr(18);
      if (e.describeFile.empty()) e.error = "--describe-drives= needs a file name";
    } else if (a == "--describe-drives") {
      e.error = "--describe-drives needs a file name: --describe-drives=FILE";
    } else if (StartsWith(a, "--trace=")) {
      e.traceFile = a.substr(8);
      if (e.traceFile.empty()) e.error = "--trace= needs a file name";
    } else if (a == "--trace") {
      e.error = "--trace needs a file name: --trace=FILE";
    } else if (a == "-y" || a == "--assume-yes") {
      e.answers.assumeYes = true;
    } else if (a == "--allow-reinstall") {
      e.answers.allowReinstall = true;
    } else if (a == "--allow-older") {
      e.answers.allowOlder = true;
    } else if (a == "--no-reboot") {
      e.answers.noReboot = true;
    } else if (StartsWith(a, "--result=")) {
      e.resultFile = a.substr(9);
      if (e.resultFile.empty()) e.error = "--result= needs a file name";
    } else if (a == "--result") {
      e.error = "--result needs a file name: --result=FILE";
    } else if (a == "--list") {
      e.list = true;
    } else if (a == "--json") {
      e.json = true;
    } else if (a == "-v" || a == "--verbose") {
      e.verbose = true;
    } else if (StartsWith(a, "-")) {
      e.unknown.push_back(a);
    }
  }
  return e;
}

std::string UsageText() {
  return "Usage: trevlomax [/au | /s | /sm] [/lfo] [OPTION]...\n"
         "       trevlomax --list [--json] [--simulate[=FILE]]\n"
         "       trevlomax --describe-drives=FILE [--simulate[=FILE]]\n"
         "       trevlomax --help | --version\n"
         "\n"
         "Updates the firmware of a CD/DVD drive with the firmware this program carries.\n"
         "\n"
         "Slash options (whole argument, any case; other words are ignored):\n"
         "  /au, /s, /sm         silent run: no window; the update starts by itself\n"
         "  /lfo                 write the exit code to \"outfile\" in the current directory\n"
         "\n"
         "Options:\n"
         "  --simulate[=FILE]    use emulated drives (FILE: a JSON description) instead of /dev/sg*\n"
         "  --simulate-fast      with emulated drives, run their time on a virtual clock: no\n"
         "                       real waiting (implies --simulate)\n"
         "  --trace=FILE         append one line per SCSI command to FILE\n"
         "  --console            use the terminal instead of a window\n"
         "  --list               list the drives, whether the firmware fits each and what an\n"
         "                       update would do; sends only reading commands\n"
         "  --json               with --list: the same as JSON\n"
         "  --describe-drives=FILE   write the drives' answers to reading commands as a drive\n"
         "                       set that --simulate=FILE replays; sends no write (- : stdout)\n"
         "  --result=FILE        write the run's outcome as JSON to FILE (replaced as a whole;\n"
         "                       - : stdout)\n"
         "  -v, --verbose        echo each SCSI command's trace line on stderr\n"
         "  --help               show this text\n"
         "  --version            show the tool version and the carried firmware\n"
         "\n"
         "Answers given in advance (for runs nobody watches):\n"
         "  -y, --assume-yes     Yes to the administrator question; No to the same-version and\n"
         "                       older-version questions unless allowed below\n"
         "  --allow-reinstall    Yes to \"The FW is the same as previous one...\"\n"
         "  --allow-older        Yes to \"The FW is older than previous one...\"\n"
         "  --no-reboot          No to the restart question at the end\n"
         "Questions not answered in advance are asked in the window, or on the terminal and read\n"
         "from standard input (the end of input answers No). On the terminal, type u and Enter\n"
         "to start the update.\n"
         "\n"
#ifdef _WIN32
         "Exit code:\n"
         "  0     updated, declined, no drive, nothing compatible, or another copy is running\n"
         "        (--result=FILE tells these apart)\n"
         "  1     ended on an error message\n"
         "  2     unusable command line, trace, result or emulated-drive file\n"
         "  4     --list: the carried firmware fits none of the drives\n"
         "  5, 259, 999   the firmware could not be written (see the message)\n"
         "  3010  updated; the computer is restarted\n"
         "\n"
         "Environment:\n"
         "  TREVLOMAX_LOG_ROOT   root of the exit-code log folder kt\\bin\\logs (default c:\\)\n"
         "  TREVLOMAX_SPTI_DEVICES   the devices to open, separated by ';' (default \\\\.\\CdRom0\n"
         "                       to \\\\.\\CdRom31)\n";
#else
         "Exit status (the log files carry the full number; the README has the details):\n"
         "  0     updated, declined, no drive, nothing compatible, or another copy is running\n"
         "        (--result=FILE tells these apart)\n"
         "  1     ended on an error message\n"
         "  2     unusable command line, trace, result or emulated-drive file\n"
         "  4     --list: the carried firmware fits none of the drives\n"
         "  5, 3 (259), 231 (999)   the firmware could not be written (see the message)\n"
         "  194 (3010)   updated; the computer is restarted\n"
         "\n"
         "Environment:\n"
         "  TREVLOMAX_LOG_ROOT   root of the exit-code log folder kt/bin/logs (default /)\n"
         "  TREVLOMAX_LOCK_DIR   folder of the single-instance lock (default /run/lock)\n"
         "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM   where the window is shown; without a\n"
         "                       usable display the terminal is used\n";
#endif
}

}  // namespace trevlomax
