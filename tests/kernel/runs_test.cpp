// The tool itself in the guest, against scsi_debug over the kernel's sg driver: discovery by
// enumeration, the update's WRITE BUFFER commands, status and sense as the kernel delivers
// them (fixed and descriptor format), and the exit code, the exit-code log, the messages and
// the command trace on the way out.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel_guest.h"

namespace trevlomax::kernel {
namespace {

// scsi_debug's identity texts, each padded with blanks to its full width (8, 16, 4): the
// module writes an unpadded value NUL-terminated over its default.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

struct Drive {
  std::string product;
  std::string revision;
  bool descriptorSense = false;
  // Loading sr_mod after the device takes the power-on unit attention, so that every
  // outcome the tool sees comes from its own commands.
  bool consumePowerOnAttention = true;
};

struct ToolRun {
  fs::path binary;
  std::string args;     // the trace option is added
  std::string answers;  // standard input: the answers to the questions
};

constexpr char kVendor[] = "TREVLO";

std::string RunScript(const Drive& d, const ToolRun& t) {
  // delay=0: scsi_debug answers in the submitting thread, with no timer that a starved host
  // could let race the command's time-out.
  std::string s = "load_module scsi_debug ptype=5 delay=0 'inq_vendor=\"" + Padded(kVendor, 8) + "\"' 'inq_product=\"" +
                  Padded(d.product, 16) + "\"' 'inq_rev=\"" + Padded(d.revision, 4) + "\"'";
  if (d.descriptorSense) s += " dsense=1";
  s += "\n";
  if (d.consumePowerOnAttention) s += "load_module sr_mod\n";
  s += "mkdir -p /run/lock /tmp/run && cd /tmp/run\n"
       "timeout 120 /payload/trevlomax " + t.args + " --trace=/out/trace.txt </payload/answers >/out/console.txt 2>&1\n"
       "echo $? >/out/exit-status\n"
       "if [ -f outfile ]; then cp outfile /out/outfile; fi\n";
  return s;
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// CRC-32 of `length` image bytes at `offset` of a package file (6-byte marker, then the slot).
std::string ImageCrc(const fs::path& package, size_t offset, size_t length) {
  const std::string record = ReadText(package);
  char text[9];
  std::snprintf(text, sizeof text, "%08x", Crc32(record.substr(6 + offset, length)));
  return text;
}

// What to look at when a run went wrong: the tool's output and the guest's console.
std::string Diagnostics(const GuestRun& run) {
  return "tool output:\n" + run.File("console.txt") + "\nguest console:\n" + run.File("console.log");
}

// Each text occurs in `output`, in the given order.
void ExpectInOrder(const std::string& output, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const auto& t : texts) {
    const size_t found = output.find(t, at);
    EXPECT_NE(found, std::string::npos) << "missing (in this order): \"" << t << "\"\nin:\n" << output;
    if (found != std::string::npos) at = found + t.size();
  }
}

const char kAdminQuestion[] =
    "User is required to have Administrator rights in order to execute the firmware flash utility successfully.";
const char kError973[] = "Error 973!!!\nPlease contact your vendor immediately!";

// Discovery of one drive in its boot state that knows no vendor command: the list pass, then
// the probe test, which fails (0xF3 is an illegal opcode, both INQUIRY forms give the same
// bytes). The first command of the run sets the target's time-out to 7 s, and no later
// command other than a WRITE BUFFER changes it.
std::vector<std::string> BootDriveDiscovery() {
  return {
      "0000 120000002400000000000000 in 36 t=7 ok",
      "0000 f30f00000000000000000000 in 0 t=7 check:5/20/00",
      "0000 f30f00000000000050000000 in 80 t=7 check:5/20/00",
      "0000 120000006000000000000000 in 96 t=7 ok",
      "0000 1200000060c0000000000000 in 96 t=7 ok",
  };
}

class KernelRuns : public KernelGuestTest {
 protected:
  GuestRun RunTool(const Drive& drive, const ToolRun& tool) {
    const fs::path payload = Payload();
    fs::copy_file(tool.binary, payload / "trevlomax");
    WriteText(payload / "answers", tool.answers);
    WriteText(payload / "run.sh", RunScript(drive, tool));
    return Boot(payload);
  }

  static void ExpectTrace(const GuestRun& run, const std::vector<std::string>& expected) {
    EXPECT_EQ(Lines(run.File("trace.txt")), expected) << Diagnostics(run);
  }
};

// Family D (the default MXA-512 package) on a drive in its boot state, hidden run: the first
// mode 5 block is taken, and scsi_debug answers the second with the unit attention that a
// mode 5 download raises (3F/16, microcode changed). No command is retried, so the update
// fails there with exit code 5.
void ExpectBootDriveUpdateFailsAtSecondBlock(const GuestRun& run) {
  ASSERT_TRUE(run.ok) << run.log;
  ASSERT_TRUE(run.Has("exit-status")) << Diagnostics(run);
  EXPECT_EQ(run.File("exit-status"), "5\n") << Diagnostics(run);
  EXPECT_EQ(run.File("outfile"), "5 \n");
  const std::string console = run.File("console.txt");
  ExpectInOrder(console, {kAdminQuestion, kError973});
  for (const char* unexpected : {"The device does not match", "Time Out", "Update Successful"})
    EXPECT_EQ(console.find(unexpected), std::string::npos) << unexpected << " in:\n" << console;
  std::vector<std::string> trace = BootDriveDiscovery();
  const fs::path pkg = TREVLOMAX_GUEST_PACKAGE;
  trace.push_back("0000 1200000060c0000000000000 in 96 t=7 ok");
  trace.push_back("0000 3b0500000000002000000000 out 8192 t=90 ok crc32=" + ImageCrc(pkg, 0x170000, 0x2000));
  trace.push_back("0000 3b0500002000002000000000 out 8192 t=90 check:6/3f/16 crc32=" +
                  ImageCrc(pkg, 0x172000, 0x2000));
  EXPECT_EQ(Lines(run.File("trace.txt")), trace) << Diagnostics(run);
}

TEST_F(KernelRuns, BootDriveUpdateFailsAtSecondBlockWithUnitAttention) {
  const GuestRun run = RunTool({"MXA-512", "BOOT"}, {TREVLOMAX_GUEST_BIN, "--console /au /lfo", "y\n"});
  ExpectBootDriveUpdateFailsAtSecondBlock(run);
}

TEST_F(KernelRuns, DescriptorFormatSenseIsDecodedLikeFixedFormat) {
  Drive drive{"MXA-512", "BOOT"};
  drive.descriptorSense = true;
  const GuestRun run = RunTool(drive, {TREVLOMAX_GUEST_BIN, "--console /au /lfo", "y\n"});
  ExpectBootDriveUpdateFailsAtSecondBlock(run);
}

// A drive at 1.02 that knows no vendor command is listed but not offered; nothing is
// written to it. The power-on unit attention is left pending here: INQUIRY passes it by, and
// scsi_debug rejects an unknown opcode before it reports a pending unit attention, so both
// vendor probes fail as illegal requests.
TEST_F(KernelRuns, DriveWithoutVendorCommandIsNotOffered) {
  Drive drive{"MXA-512", "1.02"};
  drive.consumePowerOnAttention = false;
  const GuestRun run = RunTool(drive, {TREVLOMAX_GUEST_BIN, "--console /lfo", ""});
  ASSERT_TRUE(run.ok) << run.log;
  ASSERT_TRUE(run.Has("exit-status")) << Diagnostics(run);
  EXPECT_EQ(run.File("exit-status"), "0\n") << Diagnostics(run);
  EXPECT_EQ(run.File("outfile"), "0 \n");
  const std::string console = run.File("console.txt");
  ExpectInOrder(console, {"TREVLO  MXA-512         1.02", "No compatible device is detected!"});
  EXPECT_EQ(console.find(kAdminQuestion), std::string::npos) << console;
  ExpectTrace(run, {
                       "0000 120000002400000000000000 in 36 t=7 ok",
                       "0000 f30f00000000000000000000 in 0 t=7 check:5/20/00",
                       "0000 f30f00000000000050000000 in 80 t=7 check:5/20/00",
                       "0000 120000006000000000000000 in 96 t=7 ok",
                       "0000 1200000060c0000000000000 in 96 t=7 ok",
                   });
}

// Family E with TotalLength below BlockSize: no mode 6 block, only the mode 1 open and the
// mode 7 activate; the completion's readiness wait then sees the real unit attention that
// the activation raised, then GOOD. scsi_debug keeps reporting "BOOT" as its revision, so the
// identity read after the update shows a drive still in its boot state: the update has failed,
// "Flash may error, ..." and exit code 1, never "Update Successful".
TEST_F(KernelRuns, FamilyEDriveStillInBootStateAfterTheUpdateIsAFailure) {
  const fs::path dir = Payload().parent_path() / "package";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string pack = testing::Quote(TREVLOMAX_PACK_BIN);
  const auto made = testing::RunCommand(
      pack + " sample-image -o " + testing::Quote(dir / "image") + " && " + pack + " create --image " +
      testing::Quote(dir / "image") +
      " --model PRL-330 --fw-version 1.03 --flash-options 0x04 --total-length 0x1000 --block-size 0x8000"
      " --identity-offset 0xA000 --timeout 90 --preset-silent --force -o " +
      testing::Quote(dir / "family-e.pkg") + " && " + pack + " embed --package " +
      testing::Quote(dir / "family-e.pkg") + " --into " + testing::Quote(TREVLOMAX_GUEST_BIN) + " -o " +
      testing::Quote(dir / "trevlomax") + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.out;

  // Yes to the administrator question, u for Update, Enter for the OK of the failure box.
  const GuestRun run = RunTool({"PRL-330", "BOOT"}, {dir / "trevlomax", "--console /lfo", "y\nu\n\n"});
  ASSERT_TRUE(run.ok) << run.log;
  ASSERT_TRUE(run.Has("exit-status")) << Diagnostics(run);
  EXPECT_EQ(run.File("exit-status"), "1\n") << Diagnostics(run);
  EXPECT_EQ(run.File("outfile"), "1 \n");
  const std::string console = run.File("console.txt");
  const char kName[] = "TREVLO  PRL-330         BOOT";
  ExpectInOrder(console, {kAdminQuestion, kName, "Flash may error, please close this window and restart your system!"});
  for (const char* unexpected : {"Error", "Update Successful"})
    EXPECT_EQ(console.find(unexpected), std::string::npos) << unexpected << " in:\n" << console;
  std::vector<std::string> trace = BootDriveDiscovery();
  for (const char* line : {
           "0000 1200000060c0000000000000 in 96 t=7 ok",
           "0000 3b0101000000000000000000 out 0 t=90 ok crc32=00000000",
           "0000 3b0700000000000000000000 out 0 t=90 ok crc32=00000000",
           "0000 000000000000000000000000 none 0 t=90 check:6/3f/16",
           "0000 000000000000000000000000 none 0 t=90 ok",
           "0000 120000006000000000000000 in 96 t=90 ok",
       })
    trace.push_back(line);
  ExpectTrace(run, trace);
}

// --describe-drives on the scsi_debug drive, then the same listing and discovery from the real
// drive and from the snapshot replayed by --simulate, in one boot.
TEST_F(KernelRuns, SnapshotOfTheDriveReplaysTheSameListAndDiscovery) {
  const fs::path payload = Payload();
  fs::copy_file(TREVLOMAX_GUEST_BIN, payload / "trevlomax");
  const std::string tool = "timeout 120 /payload/trevlomax ";
  const std::string script =
      "load_module scsi_debug ptype=5 delay=0 'inq_vendor=\"" + Padded(kVendor, 8) + "\"' 'inq_product=\"" +
      Padded("MXA-512", 16) + "\"' 'inq_rev=\"" + Padded("1.02", 4) + "\"'\n"
      "load_module sr_mod\n"
      "mkdir -p /run/lock /tmp/run && cd /tmp/run\n" +
      tool + "--describe-drives=/out/snapshot.json --trace=/out/snapshot-trace.txt >/out/describe.txt 2>&1\n"
      "echo $? >/out/describe-status\n" +
      tool + "--list --trace=/out/list-real-trace.txt >/out/list-real.txt 2>&1 </dev/null\n" +
      tool + "--list --simulate=/out/snapshot.json --trace=/out/list-sim-trace.txt >/out/list-sim.txt 2>&1 </dev/null\n" +
      tool + "--console --trace=/out/run-real-trace.txt >/out/run-real.txt 2>&1 </dev/null\n" +
      tool + "--console --simulate=/out/snapshot.json --trace=/out/run-sim-trace.txt >/out/run-sim.txt 2>&1 </dev/null\n"
      "echo done >/out/exit-status\n";
  WriteText(payload / "run.sh", script);
  const GuestRun run = Boot(payload);
  ASSERT_TRUE(run.ok) << run.log;
  ASSERT_TRUE(run.Has("exit-status")) << run.File("console.log");
  ASSERT_EQ(run.File("describe-status"), "0\n") << run.File("describe.txt");
  // Reading commands only.
  for (const std::string& line : Lines(run.File("snapshot-trace.txt")))
    EXPECT_EQ(line.find(" out "), std::string::npos) << line;
  EXPECT_NE(run.File("list-real.txt").find("TREVLO MXA-512 1.02"), std::string::npos) << run.File("list-real.txt");
  EXPECT_EQ(WithoutNodes(run.File("list-sim.txt")), WithoutNodes(run.File("list-real.txt")));
  EXPECT_EQ(run.File("list-sim-trace.txt"), run.File("list-real-trace.txt"));
  EXPECT_FALSE(run.File("run-real-trace.txt").empty());
  EXPECT_EQ(run.File("run-sim-trace.txt"), run.File("run-real-trace.txt"));
}

}  // namespace
}  // namespace trevlomax::kernel
