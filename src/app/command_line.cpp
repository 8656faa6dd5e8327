/*
 * Turns the command line into an Extensions record. Slash options are matched as whole words in
 * any case, while "--" names and bundled single letters are looked up in one table whose rows each
 * carry a setter that writes into Extensions. ParseExtensions walks the arguments once from index
 * 1 and keeps only the first error, yet goes on to the end. A single-dash word that isn't all our
 * letters is collected as a warning. An unknown "--" name is an error that suggests the nearest
 * table name by edit distance. The same table without its setters is exposed as KnownOptions.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "core/edit_distance.h"

namespace trevlomax {

namespace {

// Lowers byte by byte; the cast to unsigned char keeps bytes above 127 from reaching tolower as
// negative values, which would be undefined.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// When s is shorter than the prefix, compare uses only s's length and returns nonzero, so "-" does
// not start with "--".
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The options the tool has always had, compared as whole words in any case; the first three start a
// silent run.
constexpr std::string_view kSlashOptions[] = {"/au", "/s", "/sm", "/lfo"};
// Views the first three entries of the same array, so "/au", "/s" and "/sm" must stay in front and
// "/lfo" must stay fourth for kLogSpelling.
constexpr std::span<const std::string_view> kSilentSpellings = std::span(kSlashOptions).first(3);
constexpr std::string_view kLogSpelling = kSlashOptions[3];

}  // namespace

// The whole argument is lowered before the lookup: "/S" and "/SM" match, while "/s2" or "-s" do
// not.
bool IsSilentOption(const std::string& argument) {
  return std::ranges::find(kSilentSpellings, Lower(argument)) != kSilentSpellings.end();
}

bool IsLogOption(const std::string& argument) { return Lower(argument) == kLogSpelling; }

std::span<const std::string_view> SlashOptions() { return kSlashOptions; }

namespace {

using Takes = OptionValue;

// One row of the option table; set receives the value, which is empty for options that take
// nothing and for a bare --simulate.
struct OptionName {
  const char* name;  // without the leading "--"
  char letter;       // its short form, or 0
  Takes takes;
  void (*set)(Extensions& e, const std::string& file);
};

// Every option of ours. An argument starting with "--" that is none of these is a typo, and a
// typo must never become a run against real drives.
constexpr OptionName kOptions[] = {
    {"console", 0, Takes::Nothing, [](Extensions& e, const std::string&) { e.console = true; }},
    {"help", 'h', Takes::Nothing, [](Extensions& e, const std::string&) { e.help = true; }},
    {"version", 'V', Takes::Nothing, [](Extensions& e, const std::string&) { e.version = true; }},
    {"simulate", 0, Takes::OptionalFile,
     [](Extensions& e, const std::string& file) {
       // A bare --simulate arrives with an empty file, which clears any file an earlier
       // --simulate=FILE gave.
       e.simulate = true;
       e.simulateFile = file;
     }},
    {"simulate-fast", 0, Takes::Nothing, [](Extensions& e, const std::string&) { e.simulate = e.simulateFast = true; }},
    {"describe-drives", 0, Takes::File, [](Extensions& e, const std::string& file) { e.describeFile = file; }},
    {"trace", 0, Takes::File, [](Extensions& e, const std::string& file) { e.traceFile = file; }},
    {"assume-yes", 'y', Takes::Nothing, [](Extensions& e, const std::string&) { e.answers.assumeYes = true; }},
    {"allow-reinstall", 0, Takes::Nothing, [](Extensions& e, const std::string&) { e.answers.allowReinstall = true; }},
    {"allow-older", 0, Takes::Nothing, [](Extensions& e, const std::string&) { e.answers.allowOlder = true; }},
    {"no-reboot", 0, Takes::Nothing, [](Extensions& e, const std::string&) { e.answers.noReboot = true; }},
    {"result", 0, Takes::File, [](Extensions& e, const std::string& file) { e.resultFile = file; }},
    {"list", 0, Takes::Nothing, [](Extensions& e, const std::string&) { e.list = true; }},
    {"json", 0, Takes::Nothing, [](Extensions& e, const std::string&) { e.json = true; }},
    {"exit-codes", 0, Takes::Mode,
     [](Extensions& e, const std::string& mode) {
       // Only exact lower-case words are accepted; another word records an error unless one is
       // already kept, since this setter writes e.error directly instead of going through fail.
       if (mode == "outcome") {
         e.exitCodes = ExitCodeMode::Outcome;
       } else if (mode == "default") {
         e.exitCodes = ExitCodeMode::Default;
       } else if (e.error.empty()) {
         e.error = "--exit-codes takes outcome or default, not " + mode;
       }
     }},
    {"verbose", 'v', Takes::Nothing, [](Extensions& e, const std::string&) { e.verbose = true; }},
};

// The table without its setters, for the completions, the manual page and --help to be held to.
constexpr auto kSpellings = [] {
  // Evaluated at compile time; the array takes its size from kOptions, so each new row also yields
  // a spelling.
  std::array<OptionSpelling, std::size(kOptions)> spellings{};
  for (size_t i = 0; i < spellings.size(); ++i)
    spellings[i] = {kOptions[i].name, kOptions[i].letter, kOptions[i].takes};
  return spellings;
}();

// Exact, case-sensitive match on the name part: "--Help" finds nothing and becomes an
// unknown-option error.
const OptionName* FindOption(const std::string& name) {
  for (const OptionName& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

// Rows without a short form hold letter 0 and are skipped; the match is case-sensitive, so 'v' is
// verbose and 'V' is version.
const OptionName* FindLetter(char letter) {
  for (const OptionName& o : kOptions)
    if (o.letter != 0 && letter == o.letter) return &o;
  return nullptr;
}

// For example, "result" gives "--result=FILE", "simulate" gives "--simulate[=FILE]" and "help"
// gives just "--help".
std::string Spelled(const OptionName& o) {
  std::string text = std::string("--") + o.name;
  if (o.takes == Takes::File) text += "=FILE";
  if (o.takes == Takes::OptionalFile) text += "[=FILE]";
  if (o.takes == Takes::Mode) text += "=MODE";
  return text;
}

// Words the error messages, as in "--exit-codes needs a mode" against "--trace needs a file name".
const char* What(const OptionName& o) { return o.takes == Takes::Mode ? "a mode" : "a file name"; }

// Starts from the first row and replaces it only on a strictly smaller distance, so ties keep the
// earlier row. A suggestion is always returned however far off the name is; "verbos" is one edit
// from "verbose" and gives "--verbose".
std::string NearestOption(const std::string& name) {
  const OptionName* best = &kOptions[0];
  size_t bestDistance = EditDistance(name, best->name);
  for (const OptionName& o : kOptions) {
    const size_t d = EditDistance(name, o.name);
    if (d < bestDistance) {
      best = &o;
      bestDistance = d;
    }
  }
  return Spelled(*best);
}

// True only for one dash followed by short forms alone: "-vy" is true, while "-vx", "-" and "--v"
// are false.
bool OnlyOurLetters(const std::string& a) {
  if (a.size() < 2 || a[0] != '-' || a[1] == '-') return false;
  return std::all_of(a.begin() + 1, a.end(), [](char c) { return FindLetter(c) != nullptr; });
}

}  // namespace

std::span<const OptionSpelling> KnownOptions() { return kSpellings; }

// The whole line is read even after an error, which is the first one found: the refusal still
// goes to the --result file named after it.
Extensions ParseExtensions(const std::vector<std::string>& args) {
  // The fail helper keeps the first error and drops the later ones, so the message names the
  // earliest bad argument.
  Extensions e;
  auto fail = [&e](const std::string& error) {
    if (e.error.empty()) e.error = error;
  };
  // Index 0 is the program's own name and is never parsed.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (OnlyOurLetters(a)) {
      // Every letter in the table belongs to an option that takes nothing, so none consumes a
      // value; "-vy" sets both verbose and assumeYes.
      for (size_t k = 1; k < a.size(); ++k) FindLetter(a[k])->set(e, "");
      continue;
    }
    // Slash options, plain words and a bare "--" pass untouched; a single-dash word such as "-s"
    // is only named as unknown, never an error.
    if (!StartsWith(a, "--") || a == "--") {
      if (StartsWith(a, "-")) e.unknown.push_back(a);
      continue;
    }
    // The name ends at the first '=': "--trace=a=b" gives the name "trace" (equals is 7, substr(2,
    // 5)) and the value "a=b".
    const size_t equals = a.find('=');
    const std::string name = a.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionName* option = FindOption(name);
    if (option == nullptr) {
      // Unlike a single-dash word, a mistyped "--" name stops the run.
      fail("unknown option " + a + "; did you mean " + NearestOption(name) + "?");
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = a.substr(equals + 1);
      // For example, "--list=x" is refused rather than silently dropping the "x".
      if (option->takes == Takes::Nothing) {
        fail("--" + name + " takes no value: " + a);
        continue;
      }
      // "--trace=" is refused; a value can be left out only by omitting the '=' on an option that
      // takes an optional file.
      if (value.empty()) {
        fail("--" + name + "= needs " + What(*option));
        continue;
      }
    } else if (option->takes == Takes::File || option->takes == Takes::Mode) {
      // File and Mode options take the next argument verbatim even if it starts with a dash;
      // OptionalFile never does, so "--simulate x.json" does not read "x.json" as its file.
      if (i + 1 == args.size()) {
        fail("--" + name + " needs " + What(*option) + ": " + Spelled(*option));
        continue;
      }
      // The index is advanced so the value is not examined again as an option.
      value = args[++i];
    }
    // Setters assign, so when an option is repeated, the last value wins.
    option->set(e, value);
  }
  return e;
}

// The branch is chosen at compile time by _WIN32; the two texts differ in the exit numbers and the
// environment variables they list.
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
         "Options (--trace, --result, --describe-drives and --exit-codes also take their value as\n"
         "the next argument):\n"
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
         "  --exit-codes=MODE    outcome: one exit code for each outcome of --result (below);\n"
         "                       default: the codes below\n"
         "  -v, --verbose        echo each SCSI command's trace line on stderr\n"
         "  -h, --help           show this text\n"
         "  -V, --version        show the tool version and the carried firmware\n"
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
         "With --exit-codes=outcome, one code for each outcome of --result:\n"
         "  3010 updated           0 up-to-date-declined   1602 declined   1618 busy\n"
         "  1633 no-drive       1642 no-compatible-drive   1603 error      1604 interrupted\n"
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
         "With --exit-codes=outcome, one code for each outcome of --result (shell value first):\n"
         "  194 (3010) updated       0 up-to-date-declined   66 (1602) declined  82 (1618) busy\n"
         "  97 (1633) no-drive    106 (1642) no-compatible-drive   67 (1603) error\n"
         "  68 (1604) interrupted\n"
         "\n"
         "Environment:\n"
         "  TREVLOMAX_LOG_ROOT   root of the exit-code log folder kt/bin/logs (default /)\n"
         "  TREVLOMAX_LOCK_DIR   folder of the single-instance lock (default /run/trevlomax for\n"
         "                       root, /run/lock otherwise)\n"
         "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM   where the window is shown; without a\n"
         "                       usable display the terminal is used\n";
#endif
}

}  // namespace trevlomax
