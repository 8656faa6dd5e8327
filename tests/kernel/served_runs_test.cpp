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

}  // namespace
}  // namespace trevlomax::kernel
