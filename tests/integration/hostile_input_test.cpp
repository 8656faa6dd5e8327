// Hostile files through the real programs: every bad input is a message and an exit status,
// never an abort or a hang; nothing is written through a planted link; no exit code is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/programs.h"
#include "support/run_process.h"

namespace trevlomax {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Runs as nobody, for a file root could read anyway.
const std::string kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// A command run from `dir`, the tool's lock beside it and its logs in it; a hang ends in 124.
ProcessResult InDir(const fs::path& dir, const std::string& command) {
  const fs::path lockDir = dir.string() + ".lock";
  fs::create_directories(lockDir);
  ::chmod(lockDir.c_str(), 0755);
  return RunCommand("cd " + Quote(dir) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TREVLOMAX_LOCK_DIR=" +
                    Quote(lockDir) + " TREVLOMAX_LOG_ROOT=" + Quote(dir / "root") + " timeout 60 " + command +
                    " 2>&1");
}

class BadInputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = FreshDir("hostile_inputs");
    ::chmod(dir_.c_str(), 0755);
    auto r = RunCommand(kPack + " sample-image -o " + Quote(dir_ / "img") + " && " + kPack + " create --image " +
                        Quote(dir_ / "img") + " --model MXA-512 --version 1.03 -o " + Quote(dir_ / "good.pkg"));
    ASSERT_EQ(r.status, 0) << r.out;
    fs::create_directory(dir_ / "adir");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0666), 0);  // nobody ever writes to it
    const std::string pkg = Slurp(dir_ / "good.pkg");
    std::ofstream(dir_ / "truncated", std::ios::binary) << pkg.substr(0, pkg.size() / 2);
    std::ofstream(dir_ / "oversized");
    fs::resize_file(dir_ / "oversized", (size_t{256} << 20) + 1);  // sparse: larger than any input
    std::ofstream(dir_ / "unreadable") << pkg;
    ::chmod((dir_ / "unreadable").c_str(), 0);
  }
  static fs::path dir_;
};
fs::path BadInputs::dir_;

struct Input {
  std::string file;    // in the test's folder, or an absolute path
  std::string reason;  // in the message; empty: only the status is fixed
  bool packagesOnly;   // a cut file is a valid plain image, but no valid package
};

const Input kInputs[] = {
    {"adir", "not a regular file", false},
    {"fifo", "not a regular file", false},
    {"/dev/zero", "not a regular file", false},
    {"truncated", "", true},
    {"oversized", "too large", false},
    {"unreadable", "Permission denied", false},
};

struct Command {
  std::string line;  // %s is the bad file
  int status;
};

const Command kCommands[] = {
    {kPack + " info %s", 1},
    {kPack + " extract --code 0x4D,0x58,0x12 -o out.bin %s", 1},
    {kPack + " embed --package %s --into " + kTool + " -o out.exe", 1},
    {kPack + " embed --package good.pkg --into %s -o out.exe", 1},
    {kPack + " create --image %s --model MXA-512 --version 1.03 -o out.pkg", 1},
    {kPack + " compress --variant 1,2,3:03:%s -o out.img", 1},
    {kTool + " --console --simulate=%s /lfo", 2},
};

TEST_F(BadInputs, EveryCommandRefusesEveryBadFileWithAMessage) {
  for (const Command& c : kCommands) {
    const bool packageInput = c.line.find("info") != std::string::npos ||
                              c.line.find("extract") != std::string::npos ||
                              c.line.find("embed") != std::string::npos;
    for (const Input& in : kInputs) {
      if (in.packagesOnly && !packageInput) continue;
      const bool asNobody = in.file == "unreadable" && ::geteuid() == 0;
      std::string line = c.line;
      line.replace(line.find("%s"), 2, in.file);
      const ProcessResult r = InDir(dir_, (asNobody ? kAsNobody : "") + line + " </dev/null");
      const std::string what = line + "\n" + r.out;
      EXPECT_EQ(r.status, c.status) << what;  // 124 is a hang, 134 an abort
      EXPECT_NE(r.out.find(in.file), std::string::npos) << what;
      if (!in.reason.empty()) {
        EXPECT_NE(r.out.find(in.reason), std::string::npos) << what;
      }
      EXPECT_EQ(r.out.find("terminate called"), std::string::npos) << what;
      // The tool's refusal leaves its own code where /lfo asked for it (when it may write there).
      if (line.find("/lfo") != std::string::npos && !asNobody) {
        EXPECT_EQ(Slurp(dir_ / "outfile"), std::to_string(c.status) + " \n") << what;
      } else {
        EXPECT_FALSE(fs::exists(dir_ / "outfile")) << what;
      }
      fs::remove(dir_ / "outfile");
    }
  }
}

// Someone else planted a link where the tools write, in a folder everybody may write to.
class PlantedLinks : public ::testing::TestWithParam<mode_t> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the case that matters is root's";
    dir_ = FreshDir(GetParam() == 01777 ? "planted_sticky" : "planted_open");
    ::chmod(dir_.c_str(), GetParam());
    victim_ = FreshDir(std::string("victim_") + (GetParam() == 01777 ? "sticky" : "open")) / "victim";
    std::ofstream(victim_) << "precious";
  }
  void Plant(const std::string& name) { fs::create_symlink(victim_, dir_ / name); }
  fs::path dir_, victim_;
};

TEST_P(PlantedLinks, NoProgramWritesThroughThem) {
  Plant("outfile");
  Plant("trace.txt");
  Plant("out.img");
  ProcessResult r = InDir(dir_, kTool + " --console --simulate /lfo </dev/null");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("outfile: it is a symbolic link"), std::string::npos) << r.out;
  r = InDir(dir_, kTool + " --console --simulate --trace=trace.txt </dev/null");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("trace.txt: it is a symbolic link"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Administrator"), std::string::npos) << "discovery ran: " << r.out;
  // trevlomax-pack neither follows nor replaces it.
  r = InDir(dir_, kPack + " sample-image -o out.img");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("out.img: it is a symbolic link"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_symlink(dir_ / "out.img"));
  EXPECT_EQ(Slurp(victim_), "precious");
  EXPECT_TRUE(fs::is_symlink(dir_ / "outfile"));
}

INSTANTIATE_TEST_SUITE_P(WorldWritable, PlantedLinks, ::testing::Values(01777, 0777),
                         [](const auto& info) { return info.param == 01777 ? "Sticky" : "NotSticky"; });

// Yes to the administrator question, Update, Yes to the restart question: 3010 (194 to the shell).
const std::string kRestartAnswers = "printf 'y\\nu\\ny\\n' | ";

TEST(ExitCodes, ADeviceAsTraceFileIsRefusedBeforeAnyDrive) {
  const fs::path dir = FreshDir("trace_dev_full");
  const ProcessResult r = InDir(dir, kTool + " --console --simulate --trace=/dev/full /lfo </dev/null");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("/dev/full: not a regular file"), std::string::npos) << r.out;
  EXPECT_EQ(Slurp(dir / "outfile"), "2 \n");
}

TEST(ExitCodes, AFailingTraceIsReportedAndChangesNothingElse) {
  const fs::path dir = FreshDir("trace_full");
  // Files may grow to 1 KiB: the trace fills up early, "outfile" still takes its line.
  const ProcessResult r = InDir(dir, "sh -c \"trap '' XFSZ; ulimit -f 1; " + kRestartAnswers + kTool +
                                         " --console --simulate --trace=trace.txt /lfo\"");
  EXPECT_EQ(r.status, 194) << r.out;
  EXPECT_NE(r.out.find("cannot write the trace file trace.txt: File too large"), std::string::npos) << r.out;
  EXPECT_EQ(Slurp(dir / "outfile"), "3010 \n");
}

TEST(ExitCodes, AnExitCodeThatCannotBeWrittenIsReportedAndStillReturned) {
  const fs::path dir = FreshDir("outfile_full");
  // No file may grow at all: "outfile" is created empty, its line cannot be written.
  const ProcessResult r = InDir(dir, "sh -c \"trap '' XFSZ; ulimit -f 0; " + kRestartAnswers + kTool +
                                         " --console --simulate /lfo\"");
  EXPECT_EQ(r.status, 194) << r.out;
  EXPECT_NE(r.out.find("the exit code 3010 was not recorded: cannot write outfile: File too large"),
            std::string::npos)
      << r.out;
}

TEST(ExitCodes, ClosedStdoutNeitherLosesTheCodeNorFillsTheLockFile) {
  const fs::path dir = FreshDir("stdout_closed");
  const ProcessResult r = InDir(dir, "sh -c \"" + kRestartAnswers + kTool + " --console --simulate /lfo >&-\"");
  EXPECT_EQ(r.status, 194) << r.out;
  EXPECT_EQ(Slurp(dir / "outfile"), "3010 \n");
  EXPECT_EQ(fs::file_size(dir.string() + ".lock/VXN Osmira.lock"), 0u);
}

TEST(SingleInstance, ASecondStartSaysSoAndEndsWithZero) {
  const fs::path dir = FreshDir("second_instance");
  const fs::path lock = dir.string() + ".lock/VXN Osmira.lock";
  // A first run leaves its lock file: only its owner can open it.
  ProcessResult r = InDir(dir, kTool + " --console --simulate </dev/null");
  ASSERT_TRUE(fs::exists(lock)) << r.out;
  EXPECT_EQ(fs::status(lock).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  if (::geteuid() == 0) {
    r = RunCommand(kAsNobody + "flock -n " + Quote(lock) + " true 2>&1");
    EXPECT_NE(r.status, 0) << "another user took the lock: " << r.out;
  }
  // Held by another process (flock keeps it while the second start runs).
  r = InDir(dir, "flock -n " + Quote(lock) + " " + kTool + " --console --simulate /lfo </dev/null");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("another instance is running"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Administrator"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "outfile"));
}

}  // namespace
}  // namespace trevlomax
