// The built tool on emulated drives: no firmware reaches a drive on data that was never read, and
// every way out leaves one exit code, the same in the process status, "outfile" and the record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/application_instance.h"
#include "support/run_process.h"
#include "support/tool_process.h"

namespace trevlomax::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The default drive for the carried package (MXA-512, code 4d b2 58 a7 12 ed) at 0:0.
const std::string kMatching = R"({ "adapter": 0, "target": 0, "product": "DVD-RW MXA-512", "revision": "1.02",
  "compat_code": "4d b2 58 a7 12 ed", "update": { "expect": "carried" } })";

// Wraps one or more comma-separated drive entries into the drive-set document read by --simulate.
std::string DriveSet(const std::string& drives) { return R"({ "drives": [ )" + drives + " ] }"; }

// status stays -1 until RunTool stores the process status.
struct ToolRun {
  fs::path dir;
  int status = -1;
  std::string out, err, trace;
};

// One run of the tool in a fresh folder; `before` prepares the folder.
ToolRun RunTool(const std::string& name, const std::string& drives, const std::string& options,
            const std::function<void(const fs::path&)>& before = {}) {
  // Each run gets its own folder under flash_safety/. No drives.json is written when drives is
  // empty, which the refusal cases rely on. before runs after that file is written, so it can
  // replace or add files.
  ToolRun r;
  r.dir = FreshDir("flash_safety/" + name);
  if (!drives.empty()) WriteText(r.dir / "drives.json", drives);
  if (before) before(r.dir);
  // With the display variables removed the tool stays on the console. The lock and log roots point
  // at the run's folder, so runs do not share state. Stdout is captured and stderr goes to the
  // file err.
  const ProcessResult p = RunCommand("cd " + Quote(r.dir) +
                                     " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TREVLOMAX_LOCK_DIR=. "
                                     "TREVLOMAX_LOG_ROOT=. " TREVLOMAX_BIN " " + options + " </dev/null 2>err");
  r.status = p.status;
  r.out = p.out;
  r.err = Slurp(r.dir / "err");
  r.trace = Slurp(r.dir / "trace.txt");
  return r;
}

// Data-out commands to the drive at `address` ("0001"): a page-7 write or an image block.
int WritesTo(const std::string& trace, const std::string& address) {
  // Counts only lines that begin with the address and contain " out ". The start-of-line check
  // keeps, for example, "0001" inside another line's CDB hex from counting.
  int n = 0;
  size_t at = 0;
  while ((at = trace.find(address + " ", at)) != std::string::npos) {
    const size_t end = trace.find('\n', at);
    if ((at == 0 || trace[at - 1] == '\n') && trace.substr(at, end - at).find(" out ") != std::string::npos) ++n;
    // When the last line has no newline, end is npos. The next find then starts at npos and the
    // loop stops.
    at = end;
  }
  return n;
}

// A drive at 0:1 whose answers fail or come back short, and the word stderr must use for what
// could not be read.
struct UnreadCase {
  const char* name;
  const char* drive;  // a drive at 0:1 the firmware does not fit, whose answers cannot be read
  const char* unread; // what stderr says could not be read
};

// A valid code that is not the image's, or a foreign model: judged on what the buffer still held,
// each of these was once given the image.
const UnreadCase kUnread[] = {
    {"page_read_sense", R"({ "adapter": 0, "target": 1, "product": "DVD-RW MXA-512", "revision": "1.02",
      "compat_code": "11ee22dd33cc", "update": { "expect": "carried" },
      "faults": [ { "type": "fail", "command": "vendor_read_page", "times": 0, "sense": "5/24/00" } ] })",
     "compatibility code"},
    {"page_read_no_sense", R"({ "adapter": 0, "target": 1, "product": "DVD-RW MXA-512", "revision": "1.02",
      "compat_code": "11ee22dd33cc", "update": { "expect": "carried" },
      "faults": [ { "type": "fail", "command": "vendor_read_page", "times": 0, "sense": "none" } ] })",
     "compatibility code"},
    {"page_read_short", R"({ "adapter": 0, "target": 1, "product": "DVD-RW MXA-512", "revision": "1.02",
      "compat_code": "11ee22dd33cc", "update": { "expect": "carried" },
      "faults": [ { "type": "short", "command": "vendor_read_page", "times": 0, "moved": 100 } ] })",
     "compatibility code"},
    {"inquiry_fails", R"({ "adapter": 0, "target": 1, "product": "DVD-RW ZZZ-100", "revision": "2.00",
      "update": { "expect": "carried" },
      "faults": [ { "type": "fail", "command": "inquiry", "times": 0, "sense": "5/24/00" } ] })",
     "revision"},
};

// Each unreadable drive is run twice: alone, and after the matching drive at 0:0.
TEST(UnreadDrive, IsNeitherGivenACodeNorUpdatedAloneOrBesideAMatchingDrive) {
  for (const UnreadCase& c : kUnread) {
    for (const bool beside : {false, true}) {
      const std::string label = std::string(c.name) + (beside ? "_beside" : "_alone");
      const ToolRun r = RunTool(label, DriveSet(beside ? kMatching + ", " + c.drive : std::string(c.drive)),
                            "--simulate=drives.json --simulate-fast --trace=trace.txt -y /s /lfo");
      // No data-out command, neither a code page nor an image block, may reach the unreadable
      // drive.
      EXPECT_EQ(WritesTo(r.trace, "0001"), 0) << label << "\n" << r.trace;
      EXPECT_NE(r.err.find(std::string("the ") + c.unread + " of the drive emulated:0:1"), std::string::npos)
          << label << "\n" << r.err;
      // The matching drive is still updated as before; alone, nothing fits.
      EXPECT_EQ(CountLines(r.trace, "0000 3b05"), beside ? 248 : 0) << label;
      // Alone, nothing fits and the run ends with 1. Beside the matching drive, that drive's
      // update makes the run end with 0.
      EXPECT_EQ(r.status, beside ? 0 : 1) << label << "\n" << r.err;
      EXPECT_EQ(Slurp(r.dir / "outfile"), beside ? "0 \n" : "1 \n") << label;

      // The listing says the same: it does not fit.
      const ToolRun list = RunTool(label + "_list", DriveSet(beside ? kMatching + ", " + c.drive : std::string(c.drive)),
                               "--simulate=drives.json --simulate-fast --list --json");
      const json j = json::parse(list.out);
      bool seen = false;
      for (const json& d : j["drives"])
        if (d["address"] == "0001") {
          seen = true;
          EXPECT_EQ(d["fits"], "no") << label << "\n" << list.out;
        }
      EXPECT_TRUE(seen) << list.out;
    }
  }
}

// A fault that throws, and how many image blocks the trace shows before the exception.
struct ThrowCase {
  const char* name;
  const char* fault;
  int blocksBefore;  // image blocks sent before the exception
};

TEST(UnexpectedEnd, AnExceptionAnywhereEndsWithOneInEveryRecord) {
  // The throw comes mid-image at the 100th block, at the first command of the run, and after all
  // 248 blocks during the readiness wait. In the first case the trace shows 99 blocks.
  const ThrowCase cases[] = {
      {"block_100", R"({ "type": "throw", "command": "write_buffer", "mode": 5, "nth": 100 })", 99},
      {"first_inquiry", R"({ "type": "throw", "command": "inquiry", "nth": 1 })", 0},
      {"readiness_wait", R"({ "type": "throw", "command": "test_unit_ready", "nth": 1 })", 248},
  };
  for (const ThrowCase& c : cases) {
    const std::string drive = R"({ "adapter": 0, "target": 0, "product": "DVD-RW MXA-512", "revision": "1.02",
      "compat_code": "4d b2 58 a7 12 ed", "update": { "expect": "carried" }, "faults": [ )" +
                              std::string(c.fault) + " ] }";
    const ToolRun r = RunTool(c.name, DriveSet(drive),
                          "--simulate=drives.json --simulate-fast --trace=trace.txt --result=result.json -y /s /lfo");
    // The block count shows where the run stopped, so the exception really ended the run at that
    // point.
    EXPECT_EQ(CountLines(r.trace, "0000 3b05"), c.blocksBefore) << c.name;
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err << r.out;
    EXPECT_EQ(Slurp(r.dir / "outfile"), "1 \n") << c.name;
    // Besides the status and outfile, the result record must also say error with exit code 1.
    const json j = json::parse(Slurp(r.dir / "result.json"));
    EXPECT_EQ(j["outcome"], "error") << c.name;
    EXPECT_EQ(j["exitCode"], 1) << c.name;
  }
}

// An earlier run's success in "outfile" and the record, left for this run to replace.
void EarlierSuccess(const fs::path& dir) {
  WriteText(dir / "outfile", "0 \n");
  WriteText(dir / "result.json", R"({"outcome": "updated", "exitCode": 0})");
}

struct RefusalCase {
  const char* name;
  const char* options;
  int status;
  std::function<void(const fs::path&)> prepare;
};

TEST(RefusedRun, LeavesItsOwnCodeInOutfileAndTheRecord) {
  // Bad options or an unusable drive set, trace path or lock folder end with 2 before any drive is
  // touched. The lock refusal ends with 1.
  const RefusalCase cases[] = {
      {"usage_error", "--simulate-fast --trace= -y /s", 2, {}},
      {"missing_drive_set", "--simulate=missing.json --simulate-fast -y /s", 2, {}},
      {"drive_set_not_json", "--simulate=drives.json --simulate-fast -y /s", 2,
       [](const fs::path& d) { WriteText(d / "drives.json", "{ not json"); }},
      {"trace_is_a_folder", "--simulate-fast --trace=folder -y /s", 2,
       [](const fs::path& d) { fs::create_directory(d / "folder"); }},
      {"lock_folder_open_to_all", "--simulate-fast -y /s", 1,
       [](const fs::path& d) { ::chmod(d.c_str(), 0777); }},
  };
  for (const RefusalCase& c : cases) {
    // Only root's lock refuses a folder others can write to.
    if (std::string(c.name) == "lock_folder_open_to_all" && ::geteuid() != 0) continue;
    const ToolRun r = RunTool(std::string("refused_") + c.name, "", std::string(c.options) + " --result=result.json /lfo",
                          [&](const fs::path& d) {
                            EarlierSuccess(d);
                            if (c.prepare) c.prepare(d);
                          });
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_EQ(Slurp(r.dir / "outfile"), std::to_string(c.status) + " \n") << c.name << "\n" << r.err;
    // With exceptions turned off, a malformed record parses to a discarded value instead of
    // throwing. The ASSERT then stops the test with the case name.
    const json j = json::parse(Slurp(r.dir / "result.json"), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << c.name;
    EXPECT_EQ(j["outcome"], "error") << c.name;
    EXPECT_EQ(j["exitCode"], c.status) << c.name;
  }
}

// The test holds the instance lock itself, so each run below finds another instance running. The
// update run exits 0 and the read-only modes exit 1. None of them sends a command, makes a trace
// or snapshot, or replaces the earlier outfile and record.
TEST(SecondStart, ChangesNothingAndReadOnlyModesSendNothing) {
  const fs::path dir = FreshDir("flash_safety/second_start");
  InstanceLock first(dir, ApplicationInstance());
  std::string error;
  ASSERT_EQ(first.Acquire(error), InstanceLock::Outcome::kHeld) << error;
  for (const char* options : {"--simulate-fast --trace=trace.txt --result=result.json -y /s /lfo",
                              "--simulate-fast --trace=trace.txt --list", "--simulate-fast --trace=trace.txt --list --json",
                              "--simulate-fast --trace=trace.txt --describe-drives=snapshot.json"}) {
    // Removing the trace before each run means its absence afterwards is this run's doing.
    fs::remove(dir / "trace.txt");
    EarlierSuccess(dir);
    const ProcessResult r = RunCommand("cd " + Quote(dir) + " && env -u DISPLAY TREVLOMAX_LOCK_DIR=. TREVLOMAX_LOG_ROOT=. "
                                       TREVLOMAX_BIN " " + options + " </dev/null 2>err");
    const bool readOnly = std::string(options).find("--list") != std::string::npos ||
                          std::string(options).find("--describe") != std::string::npos;
    EXPECT_EQ(r.status, readOnly ? 1 : 0) << options;
    EXPECT_FALSE(fs::exists(dir / "trace.txt")) << options << ": nothing is sent, no trace is made";
    EXPECT_FALSE(fs::exists(dir / "snapshot.json")) << options;
    EXPECT_EQ(Slurp(dir / "outfile"), "0 \n") << options;
    EXPECT_EQ(Slurp(dir / "result.json"), R"({"outcome": "updated", "exitCode": 0})") << options;
    EXPECT_NE(Slurp(dir / "err").find("another instance is running"), std::string::npos) << options;
  }
}

// The revision the drive reports after the update, the expected exit code, and whether the
// mismatch warning is expected.
struct ComebackCase {
  const char* name;
  const char* newRevision;
  int status;
  bool warned;  // the "reports revision" warning
};

// Emulated drives have no kernel polling them: neither the update nor the start-up touches the
// media polling, nor the record a killed run on real drives left in the lock folder.
TEST(EmulatedDrives, LeaveTheKernelsMediaPollingAndItsRecordAlone) {
  // A media-polling record left in the lock folder must be neither applied nor removed when all
  // drives are emulated.
  const ToolRun r = RunTool("media_polling", DriveSet(kMatching),
                            "--simulate=drives.json --simulate-fast --trace=trace.txt -y /s /lfo",
                            [](const fs::path& dir) { WriteText(dir / "media-polling", "sr0 2000\n"); });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CountLines(r.trace, "0000 3b05"), 248);
  // The file is compared byte for byte, so any rewrite by the run fails the test.
  EXPECT_EQ(Slurp(r.dir / "media-polling"), "sr0 2000\n");
  EXPECT_EQ(r.err.find("media polling"), std::string::npos) << r.err;
}

TEST(DriveAfterUpdate, StillOnItsOldRevisionHasNotTakenTheImage) {
  // Back on the sent version 1.03 is a success. Still on 1.02 means the image was not taken: exit
  // 1 and the flash error message. Any other revision passes with a warning on stderr.
  const ComebackCase cases[] = {
      {"as_sent", "1.03", 0, false},
      {"unchanged", "1.02", 1, false},
      {"other", "1.05", 0, true},
  };
  for (const ComebackCase& c : cases) {
    const std::string drive = R"({ "adapter": 0, "target": 0, "product": "DVD-RW MXA-512", "revision": "1.02",
      "compat_code": "4d b2 58 a7 12 ed", "update": { "expect": "carried", "new_revision": ")" +
                              std::string(c.newRevision) + R"(" } })";
    const ToolRun r = RunTool(std::string("comeback_") + c.name, DriveSet(drive),
                          "--simulate=drives.json --simulate-fast --trace=trace.txt -y /s /lfo");
    // All cases send the full image. Only the revision reported afterwards decides the outcome.
    EXPECT_EQ(CountLines(r.trace, "0000 3b05"), 248) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err << r.out;
    EXPECT_EQ(Slurp(r.dir / "outfile"), std::to_string(c.status) + " \n") << c.name;
    EXPECT_EQ(r.out.find("Flash may error, please close this window and restart your system!") != std::string::npos,
              c.status == 1)
        << c.name << "\n" << r.out;
    EXPECT_EQ(r.err.find("after the update; the firmware sent has version") != std::string::npos, c.warned)
        << c.name << "\n" << r.err;
  }
}

TEST(DriveText, ReachesTerminalsAndRecordsEscaped) {
  // The vendor field is given as raw bytes in hex, so it can hold bytes that are not printable.
  const std::string drive = R"({ "adapter": 0, "target": 0, "vendor": { "hex": "54 52 1b 5b 32 4a 07 5c" },
    "product": "DVD-RW MXA-512", "revision": "1.02", "compat_code": "4d b2 58 a7 12 ed",
    "update": { "expect": "carried" } })";
  const ToolRun list = RunTool("escaped_list", DriveSet(drive), "--simulate=drives.json --simulate-fast --list");
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
  // The expected text shows the escaping: a byte that is not printable becomes \x and two hex
  // digits, a backslash is doubled, and printable bytes stay as they are.
  EXPECT_NE(list.out.find("TR\\x1b[2J\\x07\\\\"), std::string::npos) << list.out;
  const ToolRun run = RunTool("escaped_run", DriveSet(drive), "--simulate=drives.json --simulate-fast --result=result.json -y /s");
  // No raw escape byte may reach the terminal during the update either.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  const json j = json::parse(Slurp(run.dir / "result.json"));
  // The result record keeps the same escaped form as the listing.
  EXPECT_EQ(j["drives"][0]["vendor"], "TR\\x1b[2J\\x07\\\\");
}

}  // namespace
}  // namespace trevlomax::testing
