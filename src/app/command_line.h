#pragma once
// The command line: the options the tool has always had ("/au", "/s", "/sm", "/lfo") and the
// GNU-style extensions (--simulate, --trace, --console, --help, --version, the pre-answers of an
// unattended run, --result, --list, --describe-drives, --verbose, --simulate-fast).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/outcome_exit_codes.h"
#include "report/pre_answers.h"

namespace trevlomax {

// Whole-argument comparison after conversion to lower case; "-s", "s" and "/silent" are not options.
bool IsSilentOption(const std::string& argument);  // "/au", "/s", "/sm"
bool IsLogOption(const std::string& argument);     // "/lfo"

// What follows an option's name: nothing, "=FILE" (or FILE as the next argument), or an optional
// "=FILE".
enum class OptionValue : uint8_t { Nothing, File, OptionalFile, Mode };

// One option of ours as the user spells it. The completions, the manual page and --help are held
// to this list by a test, so that they offer exactly what the parser takes.
struct OptionSpelling {
  std::string_view name;  // without the leading "--"
  char letter;            // its short form, or 0
  OptionValue value;
};
std::span<const OptionSpelling> KnownOptions();
// "/au", "/s", "/sm" and "/lfo", in lower case.
std::span<const std::string_view> SlashOptions();

struct Extensions {
  bool console = false;
  bool help = false;
  bool version = false;
  bool simulate = false;
  bool simulateFast = false;  // --simulate-fast: emulated time runs on a virtual clock
  bool list = false;     // --list: the drives and what an update would do; nothing is written
  bool json = false;     // --json: --list as JSON
  bool verbose = false;  // -v, --verbose: each trace line on stderr too
  PreAnswers answers;
  ExitCodeMode exitCodes = ExitCodeMode::Default;  // --exit-codes=outcome: one code per outcome
  std::string simulateFile;  // empty: the one built-in emulated drive
  std::string traceFile;     // empty: no trace
  std::string resultFile;    // empty: no result record
  std::string describeFile;  // --describe-drives=FILE: snapshot the drives as a drive set
  std::string error;         // non-empty: the command line cannot be used
  // Arguments that look like options but are none of ours: still ignored, but named on stderr.
  std::vector<std::string> unknown;
};

// Reads the extensions from argv[1..]; every other argument is left to the legacy scan.
Extensions ParseExtensions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace trevlomax
