// The built tool, run as a user runs it: `--simulate` against the built-in emulated drive,
// on the console, with answers given on standard input.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/run_process.h"

namespace trevlomax {
namespace {

using testing::FreshDir;
using testing::Slurp;
using testing::Quote;
using testing::RunCommand;

std::vector<std::string> Lines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string Hex(std::initializer_list<int> bytes) {
  std::string s;
  char b[3];
  for (int v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

std::string RunTool(const std::filesystem::path& dir, const std::string& answers, const std::string& args) {
  // The lock and the log live in the test's own folder, so runs in parallel do not meet.
  const std::string env = "TREVLOMAX_LOCK_DIR=" + Quote(dir) + " TREVLOMAX_LOG_ROOT=" + Quote(dir / "root") +
                          " QT_QPA_PLATFORM=offscreen ";
  auto r = RunCommand("cd " + Quote(dir) + " && printf '" + answers + "' | " + env + Quote(TREVLOMAX_BIN) + " " +
                      args + " >out.txt 2>err.txt; echo $?");
  return r.out;
}

TEST(EndToEnd, SimulatedDriveIsUpdatedAndTheRestartIsOnlyReported) {
  auto dir = FreshDir("e2e_restart");
  // Yes to the administrator question, Update, Yes to the restart question.
  EXPECT_EQ(RunTool(dir, "y\\nu\\ny\\n", "--simulate --console --trace=trace.txt /lfo"), "194\n");
  EXPECT_EQ(Slurp(dir / "outfile"), "3010 \n");
  const std::string out = Slurp(dir / "out.txt");
  EXPECT_NE(out.find("Update Successful"), std::string::npos) << out;
  EXPECT_NE(out.find("(emulated drives: the computer is not restarted)"), std::string::npos) << out;

  // The command sequence of a family D package (MXA-512, plain) on a page-7 drive.
  std::vector<std::string> expected;
  auto cmd = [&](const std::string& cdb, const std::string& rest) { expected.push_back("0000 " + cdb + " " + rest); };
  const std::string inq36 = Hex({0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0});
  const std::string probe0 = Hex({0xF3, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const std::string inq96 = Hex({0x12, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0});
  const std::string inq96v = Hex({0x12, 0, 0, 0, 96, 0xC0, 0, 0, 0, 0, 0, 0});
  const std::string page7 = Hex({0xF3, 0x0F, 0x02, 0, 0, 0, 7, 0x00, 0x80, 0, 0, 0});
  cmd(inq36, "in 36 t=7 ok");      // list pass: the first command of the run sets 7 s
  cmd(probe0, "in 0 t=7 ok");      // probe pass
  cmd(probe0, "in 0 t=7 ok");      // matching pass: probe, revision, code, code again
  cmd(inq96, "in 96 t=7 ok");
  cmd(page7, "in 128 t=7 ok");
  cmd(page7, "in 128 t=7 ok");
  cmd(inq96v, "in 96 t=7 ok");     // identity read of the update
  for (int i = 0; i < 64; ++i) {   // upper region first, CONTROL 0x00, device offsets from 0
    const int off = i * 0x2000;
    expected.push_back("0000 " + Hex({0x3B, 5, 0, off >> 16, (off >> 8) & 0xFF, off & 0xFF, 0, 0x20, 0, 0x00, 0, 0}) +
                       " out 8192 t=90 ok");
  }
  for (int i = 0; i < 184; ++i) {  // main pass, CONTROL 0x40
    const int off = i * 0x2000;
    expected.push_back("0000 " + Hex({0x3B, 5, 0, off >> 16, (off >> 8) & 0xFF, off & 0xFF, 0, 0x20, 0, 0x40, 0, 0}) +
                       " out 8192 t=90 ok");
  }
  cmd(Hex({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "none 0 t=90 check:6/29/00");
  cmd(Hex({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "none 0 t=90 ok");
  cmd(inq96, "in 96 t=90 ok");

  auto trace = Lines(dir / "trace.txt");
  ASSERT_EQ(trace.size(), expected.size());
  for (size_t i = 0; i < trace.size(); ++i) {
    // Data-out lines end with the CRC-32 of the block; compare up to it.
    const std::string line = trace[i].substr(0, trace[i].find(" crc32="));
    EXPECT_EQ(line, expected[i]) << "command " << i;
  }
}

TEST(EndToEnd, NoToTheAdministratorQuestionEndsWithZeroAndWritesNothing) {
  auto dir = FreshDir("e2e_admin_no");
  EXPECT_EQ(RunTool(dir, "n\\n", "--simulate --console --trace=trace.txt /lfo"), "0\n");
  EXPECT_EQ(Slurp(dir / "outfile"), "0 \n");
  EXPECT_EQ(Lines(dir / "trace.txt").size(), 2u);  // list pass and probe pass only
}

}  // namespace
}  // namespace trevlomax
