// The program on a terminal, driven through pipes: no display, emulated drive, exit-code log in a
// fresh folder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "support/run_process.h"

namespace trevlomax::testing {
namespace {

namespace fs = std::filesystem;

// The program itself, through pipes: no display, emulated drive, exit-code log in a fresh folder.
class ConsoleRun : public ::testing::Test {
 protected:
  ProcessResult Run(const std::string& name, const std::string& input, const std::string& options) {
    dir_ = FreshDir("console_" + name);
    const std::string cmd = "cd " + Quote(dir_) + " && printf '" + input +
                            "' | env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TREVLOMAX_LOCK_DIR=" +
                            Quote(dir_) + " TREVLOMAX_LOG_ROOT=" + Quote(dir_) + " " + TREVLOMAX_BIN + " " +
                            options + " 2>&1";
    return RunCommand(cmd);
  }
  std::string Outfile() const {
    std::ifstream in(dir_ / "outfile");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  fs::path dir_;
};

TEST_F(ConsoleRun, WithoutADisplayTheTerminalIsUsedAndNoEndsTheRun) {
  // Yes to the administrator question, u for Update, No to the restart question.
  const ProcessResult r = Run("update", "y\\nu\\nn\\n", "--simulate --trace=trace.txt /lfo");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("---- Trevlo ----\n(i) User is required to have Administrator rights"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("=== Trevlomax v8.75 ==="), std::string::npos);
  EXPECT_NE(r.out.find("Update F/W to 1.03"), std::string::npos);
  EXPECT_NE(r.out.find("Type u and Enter to Update"), std::string::npos);
  EXPECT_NE(r.out.find("Update Successful"), std::string::npos);
  EXPECT_NE(r.out.find("---- Trevlo  ----\n(i) Update Successful.\nPlease re-boot your computer"), std::string::npos);
  EXPECT_EQ(Outfile(), "0 \n");
  EXPECT_GT(fs::file_size(dir_ / "trace.txt"), 0u);
}

// An exception that reaches the message loop (here thrown by the emulated host under the first
// image block) is shown with the application title; the exit code is still written.
TEST_F(ConsoleRun, ExceptionInTheMessageLoopIsShownAndTheExitCodeWritten) {
  dir_ = FreshDir("console_exception");
  std::ofstream(dir_ / "drives.json") << R"({ "drives": [
    { "adapter": 0, "target": 0, "product": "DVD-RW MXA-512", "revision": "1.02", "compat_code": "4db258a712ed",
      "update": { "expect": "carried" },
      "faults": [ { "type": "throw", "command": "write_buffer", "mode": 5, "text": "emulated: out of memory" } ] } ] })";
  const std::string cmd = "cd " + Quote(dir_) + " && printf 'y\\nu\\n' | env -u DISPLAY -u WAYLAND_DISPLAY -u "
                          "QT_QPA_PLATFORM TREVLOMAX_LOCK_DIR=. TREVLOMAX_LOG_ROOT=. " TREVLOMAX_BIN
                          " --simulate=drives.json --trace=trace.txt /lfo 2>&1";
  const ProcessResult r = RunCommand(cmd);
  // An unexpected end is never a success.
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("VXN Osmira: emulated: out of memory"), std::string::npos) << r.out;
  EXPECT_EQ(Outfile(), "1 \n");
}

// --simulate-fast: a command that takes a day of emulated time ends at once.
TEST_F(ConsoleRun, SimulateFastRunsEmulatedTimeOnAVirtualClock) {
  dir_ = FreshDir("console_fast");
  std::ofstream(dir_ / "drives.json") << R"({ "drives": [
    { "adapter": 0, "target": 0, "product": "DVD-RW MXA-512", "revision": "1.02", "compat_code": "4db258a712ed",
      "update": { "expect": "carried", "unit_attentions": 3 },
      "faults": [ { "type": "delay", "command": "inquiry", "seconds": 86400 } ] } ] })";
  const std::string cmd = "cd " + Quote(dir_) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                          "TREVLOMAX_LOCK_DIR=. TREVLOMAX_LOG_ROOT=. " TREVLOMAX_BIN
                          " --simulate=drives.json --simulate-fast -y --no-reboot /s /lfo </dev/null 2>&1";
  const ProcessResult r = RunCommand(cmd);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Outfile(), "0 \n");
}

TEST_F(ConsoleRun, EndOfInputAnswersNoAndSendsNothingMore) {
  const ProcessResult r = Run("eof", "", "--console --simulate --trace=trace.txt /lfo");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("[Yes/No: y/n]"), std::string::npos);
  EXPECT_EQ(r.out.find("Type u and Enter to Update"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Upload..."), std::string::npos);
  EXPECT_EQ(Outfile(), "0 \n");
}

TEST_F(ConsoleRun, ExitAtThePromptWritesNothingToTheDrive) {
  const ProcessResult r = Run("exit", "y\\nq\\n", "--console --simulate");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Type u and Enter to Update"), std::string::npos);
  EXPECT_EQ(r.out.find("Upload..."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Update Successful"), std::string::npos);
}

TEST_F(ConsoleRun, SilentRunUpdatesByItselfAndEndsWithZero) {
  const ProcessResult r = Run("silent", "y\\n", "--console --simulate /S /lfo");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Type u and Enter to Update"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Update Successful"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Please re-boot"), std::string::npos);
  EXPECT_EQ(Outfile(), "0 \n");
}

TEST_F(ConsoleRun, VersionAndHelp) {
  ProcessResult r = Run("version", "", "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "trevlomax 8.75\ncarried firmware: model MXA-512, version 1.03\n");
  r = Run("help", "", "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--simulate[=FILE]"), std::string::npos);
  r = Run("bad_option", "", "--trace");
  EXPECT_NE(r.status, 0);
}

TEST(ConsoleProgram, MalformedCarriedPackageIsRefused) {
  const fs::path dir = FreshDir("malformed");
  std::ifstream in(TREVLOMAX_BIN, std::ios::binary);
  std::string exe((std::istreambuf_iterator<char>(in)), {});
  const std::string marker = std::string("[[[--") + ">";
  const size_t at = exe.find(marker);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(exe.find(marker, at + 1), std::string::npos);
  // BlockSize 0 in the trailer.
  const size_t blockSize = at + 6 + 0x200000 + 23;
  exe[blockSize] = 0;
  exe[blockSize + 1] = 0;
  // Sealed again, as trevlomax-pack would seal such a package: the integrity check passes.
  const auto* covered = reinterpret_cast<const Bytef*>(exe.data() + at + 6);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), covered, 0x200000 + 38);
  for (int i = 0; i < 4; ++i) exe[at + 0x200030 + i] = static_cast<char>(crc >> (24 - 8 * i));
  const fs::path copy = dir / "trevlomax";
  std::ofstream(copy, std::ios::binary) << exe;
  fs::permissions(copy, fs::perms::owner_all);
  const ProcessResult r = RunCommand("cd " + Quote(dir) + " && TREVLOMAX_LOCK_DIR=. " + Quote(copy) +
                                     " --console /lfo </dev/null 2>&1");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("malformed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("BlockSize is 0"), std::string::npos) << r.out;
  // The refusal's own code, so that no earlier run's "0 " stands for it.
  EXPECT_EQ(Slurp(dir / "outfile"), "1 \n");
}

// -v: every command's trace line on stderr as well, prefixed like every stderr line.
TEST(ConsoleProgram, VerboseEchoesTheTraceLines) {
  const fs::path dir = FreshDir("verbose");
  const ProcessResult r = RunCommand("cd " + Quote(dir) + " && env -u DISPLAY TREVLOMAX_LOCK_DIR=. " TREVLOMAX_BIN
                                     " --simulate --trace=trace.txt -v -y /s </dev/null 2>&1 >/dev/null");
  EXPECT_EQ(r.status, 0) << r.out;
  std::ifstream trace(dir / "trace.txt");
  std::string line;
  int lines = 0;
  while (std::getline(trace, line)) {
    ++lines;
    EXPECT_NE(r.out.find("trevlomax: " + line + "\n"), std::string::npos) << line;
  }
  EXPECT_GT(lines, 3);
}

}  // namespace
}  // namespace trevlomax::testing
