// The result record of --result=FILE and the pre-answers: the program itself on emulated drives,
// one row per outcome.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>

#include "os/single_instance.h"
#include "report/run_record.h"
#include "support/run_process.h"

namespace trevlomax::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The default emulated drive, described (docs/emulated-drives.md), at a given revision.
std::string DriveSet(const std::string& revision, const std::string& extra = "") {
  return R"({ "drives": [ { "adapter": 1, "target": 2, "product": "DVD-RW MXA-512", "revision": ")" + revision +
         R"(", "compat_code": "4d b2 58 a7 12 ed", "update": { "expect": "carried" })" + extra + " } ] }";
}

struct Row {
  const char* name;
  std::string drives;   // a drive set file; empty: the built-in drive
  const char* options;
  int status;           // exit status the shell sees
  const char* outcome;
  int32_t exitCode;     // in the record
  bool written;         // a data-out command reached a drive
};

class ResultRecord : public ::testing::TestWithParam<Row> {};

// The cells of every table row in the README (Markdown) or the man page (tbl, tab-separated).
std::vector<std::vector<std::string>> TableRows(const std::string& text, bool markdown) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (markdown && (line.rfind("| ", 0) != 0 || line.rfind("|---", 0) == 0)) continue;
    std::vector<std::string> cells;
    const std::string separator = markdown ? " | " : "\t";
    size_t from = markdown ? 2 : 0;
    for (size_t at; (at = line.find(separator, from)) != std::string::npos; from = at + separator.size())
      cells.push_back(line.substr(from, at - from));
    cells.push_back(line.substr(from));
    if (cells.size() >= 3) rows.push_back(cells);
  }
  return rows;
}

bool ListsWord(const std::string& list, const std::string& word) {
  std::istringstream items(list);
  std::string item;
  while (std::getline(items, item, ',')) {
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    if (item == word) return true;
  }
  return false;
}

// Both EXIT STATUS tables say what the run did: the code, what the shell sees, the outcome.
void ExpectDocumented(int32_t exitCode, int status, const std::string& outcome, bool outcomeCodes) {
  for (const auto& [file, markdown] : {std::pair<const char*, bool>{"README.md", true}, {"packaging/trevlomax.1.in", false}}) {
    bool found = false;
    for (const auto& cells : TableRows(Slurp(fs::path(TREVLOMAX_SOURCE_DIR) / file), markdown)) {
      if (outcomeCodes)
        found |= cells[0] == outcome && cells[1] == std::to_string(exitCode) && cells[2] == std::to_string(status);
      else
        found |= cells.size() >= 4 && cells[0] == std::to_string(exitCode) && cells[1] == std::to_string(status) &&
                 ListsWord(cells[2], outcome);
    }
    EXPECT_TRUE(found) << file << " has no exit-code row for " << exitCode << " / " << status << " / " << outcome;
  }
}

TEST_P(ResultRecord, EveryWayOutSaysWhatHappened) {
  const Row& row = GetParam();
  const fs::path dir = FreshDir(std::string("result_") + row.name);
  std::string simulate = "--simulate";
  if (!row.drives.empty()) {
    WriteText(dir / "drives.json", row.drives);
    simulate = "--simulate=drives.json";
  }
  const ProcessResult r = RunCommand("cd " + Quote(dir) +
                                     " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TREVLOMAX_LOCK_DIR=. "
                                     "TREVLOMAX_LOG_ROOT=. " TREVLOMAX_BIN " " + simulate +
                                     " --trace=trace.txt --result=result.json " + row.options + " </dev/null 2>&1");
  EXPECT_EQ(r.status, row.status) << r.out;
  const json j = json::parse(Slurp(dir / "result.json"));
  EXPECT_EQ(j["outcome"], row.outcome) << r.out;
  EXPECT_EQ(j["exitCode"], row.exitCode);
  EXPECT_EQ(j["simulated"], true);
  const std::string trace = Slurp(dir / "trace.txt");
  EXPECT_EQ(trace.find(" out ") != std::string::npos, row.written) << trace;
  // Also where the run goes on from the "no device" box to the procedure's closing message.
  if (std::string(row.outcome) == "no-drive") {
    EXPECT_EQ(j["message"], "You don't have administrator right to process.\n or No device is recognized!");
  }
  ExpectDocumented(row.exitCode, row.status, row.outcome,
                   std::string(row.options).find("--exit-codes") != std::string::npos &&
                       std::string(row.options).find("outcome") != std::string::npos);
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << e.path();
}

const std::string kDiskOnly = R"({ "drives": [ { "adapter": 0, "target": 0, "peripheral_type": 0,
  "vendor": "DISKCO", "product": "HARD DISK" } ] })";
const std::string kForeignDrive = R"({ "drives": [ { "adapter": 0, "target": 0, "product": "DVD-RW ZZZ-100",
  "revision": "1.02", "vendor_command": false, "vendor_inquiry": false } ] })";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ResultRecord,
    ::testing::Values(
        Row{"updated", "", "--assume-yes /s", 0, "updated", 0, true},
        Row{"updated_short_y", "", "-y /s", 0, "updated", 0, true},
        // End of input answers the administrator question No.
        Row{"declined", "", "/s", 0, "declined", 0, false},
        // The package's own version on the drive: -y answers No to reinstalling it...
        Row{"same_declined", DriveSet("1.03"), "-y /s", 0, "up-to-date-declined", 0, false},
        // ... unless reinstalling is allowed.
        Row{"same_allowed", DriveSet("1.03"), "-y --allow-reinstall /s", 0, "updated", 0, true},
        Row{"older_declined", DriveSet("1.04"), "-y /s", 0, "up-to-date-declined", 0, false},
        Row{"older_allowed", DriveSet("1.04"), "-y --allow-older /s", 0, "updated", 0, true},
        // The silent run ends on "The device does not match with this FW !!! " with 1.
        Row{"no_drive", kDiskOnly, "-y /s", 1, "no-drive", 1, false},
        Row{"no_compatible", kForeignDrive, "-y /s", 1, "no-compatible-drive", 1, false},
        // Someone at the terminal closed the "no device" box.
        Row{"no_drive_console", kDiskOnly, "--console", 0, "no-drive", 0, false},
        Row{"bad_exit_code_mode", "", "--exit-codes=sometimes -y /s", 2, "error", 2, false},
        Row{"error", DriveSet("1.02", R"(, "faults": [ { "type": "fail", "command": "write_buffer", "mode": 5,
            "nth": 2, "sense": "3/0c/00" } ])"),
            "-y /s", 5, "error", 5, true}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// --exit-codes=outcome: the deployment tools' own numbers (3010 restart required, 1602 cancelled
// by the user, 1603 failure) and ours for the rest, the same in every mode; the shell sees their
// low 8 bits.
INSTANTIATE_TEST_SUITE_P(
    OutcomeCodes, ResultRecord,
    ::testing::Values(
        Row{"updated", "", "--exit-codes=outcome -y /s", 194, "updated", 3010, true},
        Row{"same_declined", DriveSet("1.03"), "--exit-codes=outcome -y /s", 0, "up-to-date-declined", 0, false},
        Row{"declined", "", "--exit-codes outcome /s", 66, "declined", 1602, false},
        Row{"no_drive", kDiskOnly, "--exit-codes=outcome -y /s", 97, "no-drive", 1633, false},
        Row{"no_drive_console", kDiskOnly, "--exit-codes=outcome --console", 97, "no-drive", 1633, false},
        Row{"no_compatible", kForeignDrive, "--exit-codes=outcome -y /s", 106, "no-compatible-drive", 1642, false},
        Row{"error", DriveSet("1.02", R"(, "faults": [ { "type": "fail", "command": "write_buffer", "mode": 5,
            "nth": 2, "sense": "3/0c/00" } ])"),
            "--exit-codes=outcome -y /s", 67, "error", 1603, true}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(ResultRecordFields, UpdatedDriveWithItsRevisionsAndAddress) {
  const fs::path dir = FreshDir("result_fields");
  WriteText(dir / "drives.json", DriveSet("1.02"));
  const ProcessResult r = RunCommand("cd " + Quote(dir) +
                                     " && env -u DISPLAY TREVLOMAX_LOCK_DIR=. TREVLOMAX_LOG_ROOT=. " TREVLOMAX_BIN
                                     " --simulate=drives.json --result=result.json -y /s </dev/null 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  const json j = json::parse(Slurp(dir / "result.json"));
  ASSERT_EQ(j["drives"].size(), 1u);
  const json& d = j["drives"][0];
  EXPECT_EQ(d["address"], "0102");  // adapter 1 << 8 | target 2
  EXPECT_EQ(d["adapter"], 1);
  EXPECT_EQ(d["target"], 2);
  EXPECT_EQ(d["node"], "emulated:1:2");
  EXPECT_EQ(d["vendor"], "TREVLO");
  EXPECT_EQ(d["product"], "DVD-RW MXA-512");
  EXPECT_EQ(d["revisionBefore"], "1.02");
  EXPECT_EQ(d["revisionAfter"], "1.03");
  EXPECT_EQ(d["updated"], true);
  EXPECT_EQ(j["package"]["model"], "MXA-512");
  EXPECT_EQ(j["package"]["version"], "1.03");
  EXPECT_EQ(j["message"], nullptr);
}

TEST(ResultRecordFields, FailedCommandLeavesItsSenseAndTheMessage) {
  const fs::path dir = FreshDir("result_sense");
  WriteText(dir / "drives.json", DriveSet("1.02", R"(, "faults": [ { "type": "fail", "command": "write_buffer",
      "mode": 5, "nth": 2, "sense": "3/0c/00" } ])"));
  const ProcessResult r = RunCommand("cd " + Quote(dir) +
                                     " && env -u DISPLAY TREVLOMAX_LOCK_DIR=. TREVLOMAX_LOG_ROOT=. " TREVLOMAX_BIN
                                     " --simulate=drives.json --result=result.json -y /s </dev/null 2>&1");
  ASSERT_EQ(r.status, 5) << r.out;
  const json j = json::parse(Slurp(dir / "result.json"));
  EXPECT_EQ(j["lastSense"]["key"], 3);
  EXPECT_EQ(j["lastSense"]["asc"], 0x0c);
  EXPECT_EQ(j["lastSense"]["ascq"], 0);
  EXPECT_EQ(j["lastSense"]["text"], "3/0c/00");
  EXPECT_EQ(j["message"], "Error 973!!!\nPlease contact your vendor immediately!");
  EXPECT_EQ(j["drives"][0]["updated"], false);
}

// On the terminal, not silent: u starts the update, the restart question is answered No in advance.
TEST(ResultRecordFields, NoRebootAnswersTheRestartQuestion) {
  const fs::path dir = FreshDir("result_no_reboot");
  const ProcessResult r = RunCommand("cd " + Quote(dir) + " && printf 'u\\n' | env -u DISPLAY TREVLOMAX_LOCK_DIR=. "
                                     TREVLOMAX_BIN " --simulate --console --result=result.json -y --no-reboot 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("answered No in advance: \"Update Successful.\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not restarted"), std::string::npos) << r.out;
  const json j = json::parse(Slurp(dir / "result.json"));
  EXPECT_EQ(j["outcome"], "updated");
  EXPECT_EQ(j["exitCode"], 0);
}

// What is at the record's name decides: a link or a folder is refused before any drive (exit 2);
// a FIFO someone reads gets the one final record and stays a FIFO.
TEST(ResultRecordFields, ALinkOrFolderAtTheNameIsRefusedAndAFifoIsWrittenInto) {
  const fs::path dir = FreshDir("result_nodes");
  WriteText(dir / "victim", "keep");
  fs::create_symlink(dir / "victim", dir / "link.json");
  fs::create_directory(dir / "folder.json");
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  const int reader = ::open((dir / "fifo.json").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  struct Row {
    std::string name;
    int status;
    std::string said;  // empty: the record went there
  };
  const Row rows[] = {
      {"link.json", 2, "trevlomax: cannot write link.json: it is a symbolic link"},
      {"folder.json", 2, "trevlomax: cannot write folder.json: it is a directory"},
      {"fifo.json", 0, ""},
  };
  for (const Row& row : rows) {
    const ProcessResult r = RunCommand("cd " + Quote(dir) + " && env -u DISPLAY TREVLOMAX_LOCK_DIR=. " TREVLOMAX_BIN
                                       " --simulate --trace=trace.txt --result=" + row.name + " -y /s </dev/null 2>&1");
    EXPECT_EQ(r.status, row.status) << row.name << "\n" << r.out;
    if (!row.said.empty()) {
      EXPECT_NE(r.out.find(row.said), std::string::npos) << r.out;
      EXPECT_EQ(Slurp(dir / "trace.txt").find(" out "), std::string::npos) << "nothing may reach a drive";
    }
  }
  EXPECT_EQ(Slurp(dir / "victim"), "keep");
  EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "fifo.json")));
  std::string record;
  char buf[4096];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) record.append(buf, static_cast<size_t>(n));
  ::close(reader);
  const json j = json::parse(record);  // one record: the final one, not "interrupted" first
  EXPECT_EQ(j["outcome"], "updated");
}

// "-": standard output, for --result and for --describe-drives.
TEST(ResultRecordFields, ADashIsStandardOutput) {
  const fs::path dir = FreshDir("result_stdout");
  const std::string start = "cd " + Quote(dir) + " && env -u DISPLAY TREVLOMAX_LOCK_DIR=. " TREVLOMAX_BIN " --simulate ";
  ProcessResult r = RunCommand(start + "--describe-drives=- </dev/null 2>err");
  EXPECT_EQ(r.status, 0) << Slurp(dir / "err");
  EXPECT_EQ(json::parse(r.out)["drives"].size(), 1u) << r.out;

  r = RunCommand(start + "--result=- -y --no-reboot /s </dev/null 2>err");
  EXPECT_EQ(r.status, 0) << Slurp(dir / "err");
  // After what the run printed: the record, from its opening brace to the end.
  const size_t at = r.out.find("{\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(json::parse(r.out.substr(at))["outcome"], "updated") << r.out;
  EXPECT_FALSE(fs::exists(dir / "-"));
}

// Killed while it waits for an answer: the record written at the start says so.
// The program at its console prompt (its lock held, the result record started), for a test to
// end as it likes. Its stdin stays open, so it waits there.
struct AtPrompt {
  pid_t pid = -1;
  int toChild = -1;
  std::string out;
};

AtPrompt StartAtPrompt(const fs::path& dir, const char* extraOption) {
  AtPrompt run;
  int toChild[2], fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return run;
  run.pid = ::fork();
  if (run.pid == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 1);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::setenv("TREVLOMAX_LOCK_DIR", ".", 1);
    ::setenv("TREVLOMAX_LOG_ROOT", ".", 1);
    ::unsetenv("DISPLAY");
    ::execl(TREVLOMAX_BIN, TREVLOMAX_BIN, "--simulate", "--console", "--result=result.json", extraOption, nullptr);
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  run.toChild = toChild[1];
  char buf[512];
  while (run.out.find("[Yes/No: y/n]") == std::string::npos) {
    const ssize_t n = ::read(fromChild[0], buf, sizeof buf);
    if (n <= 0) break;
    run.out.append(buf, static_cast<size_t>(n));
  }
  ::close(fromChild[0]);
  return run;
}

// Ends the run with `signal`; its exit status, or -1 when the signal killed it.
int EndWith(AtPrompt& run, int signal) {
  ::kill(run.pid, signal);
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  ::close(run.toChild);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OutcomeCodes, BusyAndInterruptedHaveTheirOwn) {
  const fs::path dir = FreshDir("result_busy_interrupted");
  AtPrompt first = StartAtPrompt(dir, "--exit-codes=outcome");
  ASSERT_NE(first.out.find("[Yes/No: y/n]"), std::string::npos) << first.out;
  // A second start while the first holds the lock: it changes nothing, and says busy.
  const ProcessResult second = RunCommand("cd " + Quote(dir) + " && env -u DISPLAY TREVLOMAX_LOCK_DIR=. TREVLOMAX_LOG_ROOT=. " TREVLOMAX_BIN
                                          " --simulate-fast --exit-codes=outcome -y /s </dev/null 2>&1");
  EXPECT_EQ(second.status, 1618 & 0xFF) << second.out;
  ExpectDocumented(1618, 1618 & 0xFF, "busy", true);
  EXPECT_EQ(EndWith(first, SIGTERM), 1604 & 0xFF);
  const json j = json::parse(Slurp(dir / "result.json"));
  EXPECT_EQ(j["outcome"], "interrupted");
  EXPECT_EQ(j["exitCode"], 1604);
  ExpectDocumented(1604, 1604 & 0xFF, "interrupted", true);
}

TEST(ResultRecordFields, KilledRunIsInterruptedAndNeverReadsAsSuccess) {
  for (const auto& [option, code] : {std::pair<const char*, int>{"--exit-codes=default", 1}, {"--exit-codes=outcome", 1604}}) {
    const fs::path dir = FreshDir("result_interrupted");
    AtPrompt run = StartAtPrompt(dir, option);
    ASSERT_NE(run.out.find("[Yes/No: y/n]"), std::string::npos) << run.out;
    EndWith(run, SIGKILL);
    const json j = json::parse(Slurp(dir / "result.json"));
    EXPECT_EQ(j["outcome"], "interrupted") << option;
    EXPECT_EQ(j["exitCode"], code) << option;
  }
}

}  // namespace
}  // namespace trevlomax::testing

namespace trevlomax::testing {
namespace {

// A display variable left over from a dead X server or a missing compositor: the run goes on,
// on the terminal, with one line saying why.
TEST(UnattendedStart, UnreachableDisplayFallsBackToTheTerminal) {
  const std::pair<const char*, const char*> rows[] = {
      {"DISPLAY=:4711 WAYLAND_DISPLAY=", "cannot connect to the X display \":4711\"; using the terminal"},
      {"DISPLAY= WAYLAND_DISPLAY=/nonexistent/wayland-7",
       "cannot connect to the Wayland display \"/nonexistent/wayland-7\"; using the terminal"},
  };
  for (const auto& [environment, line] : rows) {
    const fs::path dir = FreshDir("display");
    const ProcessResult r = RunCommand("cd " + Quote(dir) + " && env -u QT_QPA_PLATFORM TREVLOMAX_LOCK_DIR=. " +
                                       environment + " " TREVLOMAX_BIN
                                       " --simulate --result=result.json -y /s </dev/null 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::string("trevlomax: ") + line + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(json::parse(Slurp(dir / "result.json"))["outcome"], "updated") << environment;
  }
}

// A dash argument that is not made of our letters is still ignored (the run goes on) but named
// once on stderr; a plain word is nobody's business.
TEST(UnattendedStart, ForeignDashArgumentsAreNamedAndIgnored) {
  const fs::path dir = FreshDir("unknown_options");
  const ProcessResult r = RunCommand("cd " + Quote(dir) + " && env -u DISPLAY TREVLOMAX_LOCK_DIR=. " TREVLOMAX_BIN
                                     " -s --simulate --result result.json -yv /s word </dev/null 2>&1 "
                                     ">/dev/null");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("trevlomax: warning: ignoring unknown option -s "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("option word"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("trevlomax: 0000 12"), std::string::npos) << "-v in -yv echoes the trace: " << r.out;
  EXPECT_EQ(json::parse(Slurp(dir / "result.json"))["outcome"], "updated");
}

// A mistyped option of ours stops the run before anything else happens, whatever else the line
// asks for: one line naming it and the nearest option, exit 2, no help text, no drive touched.
TEST(UnattendedStart, AMistypedOptionIsAUsageError) {
  const std::pair<std::string, std::string> rows[] = {
      {"--simulate-fast=drives.json", "trevlomax: --simulate-fast takes no value: --simulate-fast=drives.json (see --help)\n"},
      {"--simualte", "trevlomax: unknown option --simualte; did you mean --simulate[=FILE]? (see --help)\n"},
      {"--reslut=r.json", "trevlomax: unknown option --reslut=r.json; did you mean --result=FILE? (see --help)\n"},
      {"--trace", "trevlomax: --trace needs a file name: --trace=FILE (see --help)\n"},
  };
  for (const auto& [option, line] : rows) {
    const fs::path dir = FreshDir("typo");
    const ProcessResult r = RunCommand("cd " + Quote(dir) + " && env -u DISPLAY TREVLOMAX_LOCK_DIR=. " TREVLOMAX_BIN
                                       " /s -y " + option + " </dev/null 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_EQ(r.out, line) << option;
  }
}

// -h and -V are help and version; -y in a watched run says what it answers and what it does not.
TEST(UnattendedStart, ShortLettersOfOurOwn) {
  const ProcessResult help = RunCommand(TREVLOMAX_BIN " -h");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: trevlomax", 0), 0u) << help.out;
  const ProcessResult version = RunCommand(TREVLOMAX_BIN " -V");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("carried firmware: model"), std::string::npos) << version.out;
  const fs::path dir = FreshDir("watched_y");
  const ProcessResult watched = RunCommand("cd " + Quote(dir) + " && env -u DISPLAY TREVLOMAX_LOCK_DIR=. " TREVLOMAX_BIN
                                           " --simulate-fast --console -y </dev/null 2>&1 >/dev/null");
  EXPECT_NE(watched.out.find("trevlomax: note: -y answers the questions in advance"), std::string::npos)
      << watched.out;
  EXPECT_NE(watched.out.find("only /s, /au or /sm do"), std::string::npos) << watched.out;
}

TEST(UnattendedStart, HelpExplainsUnattendedRuns) {
  const ProcessResult r = RunCommand(TREVLOMAX_BIN " --help");
  EXPECT_EQ(r.status, 0);
  for (const char* part : {"/au, /s, /sm", "/lfo", "--assume-yes", "--allow-reinstall", "--allow-older", "--no-reboot",
                           "--result=FILE", "standard input", "Exit status", "TREVLOMAX_LOG_ROOT", "DISPLAY"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace trevlomax::testing
