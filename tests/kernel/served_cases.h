#pragma once
// Runs of the tool against our own drives served through the guest kernel (served-drives.sh,
// served/served_drive.cpp), and the same runs in-process, for the kernel tests to compare.
//
// A case is one tool (a package of one model family embedded into the guest build) and one drive
// set. Its files go into the payload as NAME.tool, NAME.pkg, NAME.json and NAME.answers; the
// guest leaves NAME.exit, NAME.outfile, NAME.console, NAME.trace, the drives' log
// NAME.drive.log, and the log's line count before and after the tool ran (NAME.before,
// NAME.after) in /out.
#include <regex>
#include <string>
#include <vector>

#include "kernel_guest.h"

namespace trevlomax::kernel {

struct ServedCase {
  std::string name;  // letters and digits: it names the backstores too
  std::string model;
  bool compressed = false;  // two members; the drive's code picks the second
  int drives = 1;           // targets 1..drives, all alike
  std::string driveFields;     // more fields of each drive
  std::string updateFields;    // more fields of each drive's "update"
  std::string expectOverride;  // "expect" in place of the case's package
  std::string packageOptions;  // more options of `trevlomax-pack create`
  std::string toolArgs = "--console /au /lfo";
  std::string answers = "y\n";  // Yes to the administrator question
  int exitCode = 0;
};

inline ServedCase Served(std::string name, std::string model, bool compressed = false) {
  ServedCase c;
  c.name = std::move(name);
  c.model = std::move(model);
  c.compressed = compressed;
  return c;
}

// The package, the tool carrying it and the drive set, on the host.
inline bool PrepareServedCase(const ServedCase& c, const fs::path& payload, std::string& error) {
  const std::string pack = testing::Quote(TREVLOMAX_PACK_BIN);
  const auto at = [&](const std::string& suffix) { return testing::Quote(payload / (c.name + suffix)); };
  // A compressed package's members carry two version digits; the package and the drive use the
  // same scheme, so that no version question comes up.
  const std::string version = c.compressed ? "0.03" : "1.03";
  const std::string revision = c.compressed ? "0.02" : "1.02";
  std::string make;
  if (c.compressed) {
    make = pack + " sample-image --model " + c.model + " --code 0x11,0x22,0x33 --seed 7 -o " + at("-1.img") + " && " +
           pack + " sample-image --model " + c.model + " -o " + at("-2.img") + " && " + pack + " compress --model " +
           c.model + " --variant 0x11,0x22,0x33:03:" + at("-1.img") + " --variant 0x4D,0x58,0x12:03:" + at("-2.img") +
           " -o " + at(".img") + " >/dev/null && ";
  } else {
    make = pack + " sample-image --model " + c.model + " -o " + at(".img") + " && ";
  }
  make += pack + " create --image " + at(".img") + " --model " + c.model + " --fw-version " + version +
          c.packageOptions + " --force -o " + at(".pkg") + " && " + pack + " embed --package " + at(".pkg") +
          " --into " + testing::Quote(TREVLOMAX_GUEST_BIN) + " -o " + at(".tool") + " && rm -f " + at("*.img") +
          " 2>&1";
  // The sample images carry the default code 4D,58,12 (and its complements in the page).
  std::string drives;
  for (int i = 1; i <= c.drives; ++i) {
    const std::string expect = c.expectOverride.empty() ? R"({"package": ")" + c.name + R"(.pkg"})" : c.expectOverride;
    drives += std::string(i > 1 ? ",\n" : "") + R"(  {"adapter": 0, "target": )" + std::to_string(i) +
              R"(, "product": "DVD-RW )" + c.model + R"(", "revision": ")" + revision +
              R"(", "compat_code": "4db258a712ed", "update": {"expect": )" + expect +
              (c.updateFields.empty() ? "" : ", " + c.updateFields) + "}" +
              (c.driveFields.empty() ? "" : ", " + c.driveFields) + "}";
  }
  WriteText(payload / (c.name + ".json"), "{\"drives\": [\n" + drives + "\n]}\n");
  WriteText(payload / (c.name + ".answers"), c.answers);
  const auto made = testing::RunCommand(make);
  if (made.status != 0) error = made.out;
  return made.status == 0;
}

// The same tool and drive set in-process, on a virtual clock, from a fresh directory.
inline void RunInProcess(const ServedCase& c, const fs::path& payload, const fs::path& dir) {
  fs::create_directories(dir);
  testing::RunCommand("cd " + testing::Quote(dir) + " && " + testing::Quote(payload / (c.name + ".tool")) + " " +
                      c.toolArgs + " --simulate=" + testing::Quote(payload / (c.name + ".json")) +
                      " --simulate-fast --trace=trace <" + testing::Quote(payload / (c.name + ".answers")) +
                      " >console 2>&1; echo $? >exit");
}

// The payload's start: the server and its shell functions, the loopback host.
inline std::string ServedScriptStart(const fs::path& payload) {
  fs::copy_file(TREVLOMAX_SERVED_DRIVE, payload / "served_drive", fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(TREVLOMAX_KERNEL_SCRIPTS) / "served-drives.sh", payload / "served-drives.sh",
                fs::copy_options::overwrite_existing);
  return ". /payload/served-drives.sh\nserved_init\nmkdir -p /run/lock\n";
}

// One case in the guest: its drives served, the tool run through sg, the drives gone again.
inline std::string ServedCaseScript(const ServedCase& c, const std::string& before = "", const std::string& after = "") {
  const std::string n = c.name, count = std::to_string(c.drives);
  return "serve " + n + " /payload/" + n + ".json " + count + "\n" + before + "mkdir -p /tmp/" + n + " && cd /tmp/" + n +
         "\n"
         "drive_log_lines " + n + " >/out/" + n + ".before\n"
         "timeout 300 /payload/" + n + ".tool " + c.toolArgs + " --trace=/out/" + n + ".trace </payload/" + n +
         ".answers >/out/" + n + ".console 2>&1\n"
         "echo $? >/out/" + n + ".exit\n"
         "drive_log_lines " + n + " >/out/" + n + ".after\n"
         "if [ -f outfile ]; then cp outfile /out/" + n + ".outfile; fi\n" + after +
         "cd / && unserve " + n + " " + count + "\n";
}

// The trace as a drive sees it: no time-outs.
inline std::vector<std::string> WithoutTimeouts(const std::vector<std::string>& trace) {
  static const std::regex timeout(" t=[0-9]+");
  std::vector<std::string> out;
  for (const std::string& line : trace) out.push_back(std::regex_replace(line, timeout, ""));
  return out;
}

// What the drives of `name` received between two counts of their log's lines (the files `from`
// and `to`), less their notes.
inline std::vector<std::string> DriveWindow(const GuestRun& run, const std::string& name, const std::string& from,
                                            const std::string& to) {
  const std::vector<std::string> log = Lines(run.File(name + ".drive.log"));
  const size_t before = std::stoul("0" + run.File(from));
  const size_t after = std::min<size_t>(std::stoul("0" + run.File(to)), log.size());
  std::vector<std::string> window;
  for (size_t i = before; i < after; ++i)
    if (log[i].rfind('#', 0) != 0) window.push_back(log[i]);
  return window;
}

// What the drives received while the case's tool ran.
inline std::vector<std::string> DriveWindow(const GuestRun& run, const std::string& name) {
  return DriveWindow(run, name, name + ".before", name + ".after");
}

// Messages with the write phase's elapsed time ("0:12") left out: the two runs take their own time.
inline std::string WithoutTimes(const std::string& console) {
  static const std::regex elapsed("[0-9]+:[0-9][0-9]");
  return std::regex_replace(console, elapsed, "m:ss");
}

inline std::string ServedDiagnostics(const GuestRun& run, const std::string& name) {
  return "tool output:\n" + run.File(name + ".console") + "\nserver:\n" + run.File(name + ".server.txt") +
         "\nguest:\n" + run.File("payload.log") + run.File("console.log");
}

inline void ExpectLikeInProcess(const GuestRun& run, const ServedCase& c, const fs::path& host) {
  const std::string n = c.name;
  ASSERT_TRUE(run.Has(n + ".exit")) << ServedDiagnostics(run, n);
  EXPECT_EQ(ReadText(host / "exit"), std::to_string(c.exitCode) + "\n") << ReadText(host / "console");
  EXPECT_EQ(run.File(n + ".exit"), std::to_string(c.exitCode) + "\n") << ServedDiagnostics(run, n);
  EXPECT_EQ(run.File(n + ".outfile"), ReadText(host / "outfile"));
  EXPECT_EQ(WithoutTimes(run.File(n + ".console")), WithoutTimes(ReadText(host / "console")));
  const std::vector<std::string> trace = Lines(run.File(n + ".trace"));
  EXPECT_FALSE(trace.empty());
  EXPECT_EQ(trace, Lines(ReadText(host / "trace")));
  EXPECT_EQ(DriveWindow(run, n), WithoutTimeouts(trace)) << "the drive did not receive what the tool says it sent";
}

}  // namespace trevlomax::kernel
