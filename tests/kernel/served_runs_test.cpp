// Whole updates through the real kernel: our own emulated drives (the same drive sets that
// --simulate= reads) served to the guest through TCM-User behind tcm_loop, so that the tool
// reaches them through the sg driver and the SCSI mid-layer from discovery to completion.
//
// Each run is held against two things:
// - the same tool and drive set run in-process (--simulate=, on a virtual clock): the exit code,
//   the exit-code log, the messages and the trace must be equal, line for line;
// - the drive's own log of what it received while the tool ran: exactly the tool's trace (less
//   the time-outs, which no drive learns).
// Where the two paths differ on purpose: the kernel probes a new drive (INQUIRY, VPD pages,
// MODE SENSE, GET CONFIGURATION, ...) before the tool starts. Those commands are in the drive's
// log before the tool's window and are left out. The drives are at target 1 (and 2) of the
// loopback host, so the drive sets put them at adapter 0, target 1 (and 2).
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "kernel_guest.h"
#include "served_cases.h"

namespace trevlomax::kernel {
namespace {

class KernelServed : public KernelGuestTest {
 protected:
  // Builds every case's tool and drive set, runs them in-process on the host and through the
  // guest kernel in one boot, and checks each.
  void RunAndCompare(const std::vector<ServedCase>& cases) {
    const fs::path payload = Payload();
    const fs::path host = WorkDir("in-process");
    std::string script = ServedScriptStart(payload);
    for (const ServedCase& c : cases) {
      std::string error;
      ASSERT_TRUE(PrepareServedCase(c, payload, error)) << c.name << ": " << error;
      RunInProcess(c, payload, host / c.name);
      script += ServedCaseScript(c);
    }
    WriteText(payload / "run.sh", script);
    const GuestRun run = Boot(payload, 900, 1024);
    ASSERT_TRUE(run.ok) << run.log;
    for (const ServedCase& c : cases) {
      SCOPED_TRACE("case " + c.name);
      ExpectLikeInProcess(run, c, host / c.name);
    }
  }
};

TEST_F(KernelServed, EveryFamilyUpdatesThroughTheKernelAsInProcess) {
  std::vector<ServedCase> cases = {
      Served("famA", "CYG-903"), Served("famAz", "CYG-903", true), Served("famB", "FQE-418"),
      Served("famBz", "FQE-418", true), Served("famC", "GNO-65C"), Served("famD", "MXA-512"),
      Served("famDz", "MXA-512", true), Served("famE", "PRL-330"),
  };
  // Two drives at once, both in the update list: the last accepted is updated first.
  ServedCase two = Served("twoD", "MXA-512");
  two.drives = 2;
  cases.push_back(two);
  RunAndCompare(cases);
}

TEST_F(KernelServed, FailuresThroughTheKernelEndAsInProcess) {
  std::vector<ServedCase> cases;
  // CHECK CONDITION in the middle of the transfer, fixed and descriptor format: "Error 973".
  ServedCase fixed = Served("senseFixed", "MXA-512");
  fixed.driveFields = R"("faults": [{"type": "fail", "command": "write_buffer", "mode": 5, "nth": 100, "sense": "3/0c/00"}])";
  fixed.exitCode = 5;
  cases.push_back(fixed);
  ServedCase descriptor = Served("senseDesc", "MXA-512");
  descriptor.driveFields =
      R"("faults": [{"type": "fail", "command": "write_buffer", "mode": 5, "nth": 100, "sense_bytes": "72 03 0c 00 00 00 00 00"}])";
  descriptor.exitCode = 5;
  cases.push_back(descriptor);
  // A block the drive holds past the package's 5 s time-out: the kernel aborts it (DID_TIME_OUT).
  ServedCase held = Served("heldBlock", "MXA-512");
  held.packageOptions = " --timeout 5";
  held.driveFields =
      R"("enforce_timeouts": true, "faults": [{"type": "delay", "command": "write_buffer", "mode": 5, "nth": 100, "seconds": 8}])";
  held.exitCode = 5;
  cases.push_back(held);
  // After the activation: two unit attentions, then NOT READY (becoming ready) twice.
  ServedCase slow = Served("slowReady", "MXA-512");
  slow.updateFields = R"("unit_attentions": 2, "not_ready": 2)";
  cases.push_back(slow);
  // The image does not pass the drive's check: it comes back in its boot state.
  ServedCase boot = Served("backInBoot", "MXA-512");
  boot.expectOverride = R"({"family": "D", "crc32": "00000000"})";
  boot.updateFields = R"("new_revision": "1.03")";
  boot.exitCode = 1;
  cases.push_back(boot);
  RunAndCompare(cases);
}

// --describe-drives on the served drive, then its replay: the listing and the discovery trace of
// --list are the same from the drive through the kernel and from the snapshot in-process.
TEST_F(KernelServed, SnapshotOfTheServedDriveReplaysTheSameListAndDiscovery) {
  const fs::path payload = Payload();
  const ServedCase c = Served("snap", "MXA-512");
  std::string error;
  ASSERT_TRUE(PrepareServedCase(c, payload, error)) << error;
  const std::string tool = "timeout 120 /payload/snap.tool ";
  WriteText(payload / "run.sh", ServedScriptStart(payload) +
                                    "serve snap /payload/snap.json 1\n"
                                    "mkdir -p /tmp/snap && cd /tmp/snap\n"
                                    "drive_log_lines snap >/out/describe.before\n" +
                                    tool + "--describe-drives=/out/snapshot.json --trace=/out/describe.trace >/out/describe.txt 2>&1\n"
                                    "echo $? >/out/describe.exit\n"
                                    "drive_log_lines snap >/out/describe.after\n" +
                                    tool + "--list --trace=/out/list.trace </dev/null >/out/list.txt 2>&1\n"
                                    "drive_log_lines snap >/out/list.after\n"
                                    "cd / && unserve snap 1\n");
  const GuestRun run = Boot(payload, 600, 512);
  ASSERT_TRUE(run.ok) << run.log;
  ASSERT_EQ(run.File("describe.exit"), "0\n") << run.File("describe.txt") << run.File("payload.log");
  const std::vector<std::string> describeTrace = Lines(run.File("describe.trace"));
  for (const std::string& line : describeTrace) EXPECT_EQ(line.find(" out "), std::string::npos) << line;
  EXPECT_EQ(DriveWindow(run, "snap", "describe.before", "describe.after"), WithoutTimeouts(describeTrace));
  const std::vector<std::string> listTrace = Lines(run.File("list.trace"));
  EXPECT_EQ(DriveWindow(run, "snap", "describe.after", "list.after"), WithoutTimeouts(listTrace));
  EXPECT_NE(run.File("list.txt").find("TREVLO DVD-RW MXA-512 1.02"), std::string::npos) << run.File("list.txt");

  const fs::path host = WorkDir("replay");
  testing::RunCommand("cd " + testing::Quote(host) + " && " + testing::Quote(payload / "snap.tool") +
                      " --list --simulate=" + testing::Quote(run.out / "snapshot.json") +
                      " --trace=trace </dev/null >list.txt 2>&1");
  EXPECT_EQ(WithoutNodes(ReadText(host / "list.txt")), WithoutNodes(run.File("list.txt")));
  EXPECT_EQ(Lines(ReadText(host / "trace")), listTrace);
}

// Commands the drive received that are not the tool's: (during the write phase, in all).
struct ForeignCommands {
  size_t duringWritePhase = 0;
  size_t all = 0;
  bool traceFound = false;  // every line of the trace arrived, in order
};

// The write phase runs from the first command that carries image bytes to the tool's last command
// (the completion's identity read).
ForeignCommands CountForeign(const std::vector<std::string>& received, const std::vector<std::string>& trace) {
  size_t firstImage = trace.size();
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i].find(" out ") != std::string::npos && trace[i].find(" out 0 ") == std::string::npos) {
      firstImage = i;
      break;
    }
  ForeignCommands f;
  size_t next = 0;
  for (const std::string& line : received) {
    if (next < trace.size() && line == trace[next]) {
      ++next;
      continue;
    }
    ++f.all;
    if (next > firstImage && next < trace.size()) ++f.duringWritePhase;
  }
  f.traceFound = next == trace.size();
  return f;
}

// A desktop's media polling (systemd's udev rules set events_dfl_poll_msecs=2000) against a drive
// that takes its time like a real one: 40 ms a block, about 10 s of write phase. The tool switches
// the polling off for the drive it claims, and back on afterwards.
TEST_F(KernelServed, DesktopMediaPollingDoesNotReachTheDriveDuringTheWritePhase) {
  const fs::path payload = Payload();
  ServedCase c = Served("polled", "MXA-512");
  c.driveFields = R"("faults": [{"type": "delay", "command": "write_buffer", "mode": 5, "times": 0, "milliseconds": 40}])";
  std::string error;
  ASSERT_TRUE(PrepareServedCase(c, payload, error)) << error;
  const fs::path host = WorkDir("in-process") / c.name;
  RunInProcess(c, payload, host);
  WriteText(payload / "run.sh",
            "echo 2000 >/sys/module/block/parameters/events_dfl_poll_msecs\n" + ServedScriptStart(payload) +
                ServedCaseScript(c, "cat /sys/block/sr*/events_poll_msecs >/out/polling.before\n",
                                 "cat /sys/block/sr*/events_poll_msecs >/out/polling.after\n"));
  const GuestRun run = Boot(payload, 600, 512);
  ASSERT_TRUE(run.ok) << run.log;
  ASSERT_EQ(run.File("polled.exit"), "0\n") << ServedDiagnostics(run, "polled");
  const std::vector<std::string> trace = Lines(run.File("polled.trace"));
  EXPECT_EQ(trace, Lines(ReadText(host / "trace")));
  const ForeignCommands foreign = CountForeign(DriveWindow(run, "polled"), WithoutTimeouts(trace));
  std::cout << "foreign_commands_during_write_phase=" << foreign.duringWritePhase << "\n"
            << "foreign_commands_while_the_tool_ran=" << foreign.all << "\n";
  EXPECT_TRUE(foreign.traceFound) << "the drive did not receive what the tool says it sent";
  EXPECT_EQ(foreign.duringWritePhase, 0u) << "the kernel's media polling reached the drive during the write phase";
  EXPECT_EQ(run.File("polling.before"), "-1\n");
  EXPECT_EQ(run.File("polling.after"), "-1\n") << "the drive's polling is back as it was";
  EXPECT_EQ(run.File("polled.console").find("polling"), std::string::npos) << run.File("polled.console");
}

}  // namespace
}  // namespace trevlomax::kernel
