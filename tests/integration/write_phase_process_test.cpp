// The built tool as a process, with an emulated drive whose block 100 of 248 takes a second:
// signals, a closed stdout and a file size limit during the write phase, a signal before it, and the sleep lock
// against a mocked systemd-logind on a private bus.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "support/tool_process.h"

namespace trevlomax::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The default drive for the carried package, its block 100 (a WRITE BUFFER mode 5) a second late.
void WriteDriveSet(const fs::path& file) {
  std::ofstream(file) << R"({"drives": [{"adapter": 0, "target": 0, "product": "DVD-RW MXA-512", "revision": "1.02",
    "compat_code": "4d b2 58 a7 12 ed", "update": {"expect": "carried"},
    "faults": [{"type": "delay", "command": "write_buffer", "mode": 5, "nth": 100, "seconds": 1}]}]})";
}

int OpenRead(const fs::path& p) { return ::open(p.c_str(), O_RDONLY | O_CLOEXEC); }

// A hidden run (answers: Yes to the administrator question) of the drive set in a fresh folder.
std::vector<std::string> HiddenRun(const fs::path& dir) {
  WriteDriveSet(dir / "drives.json");
  std::ofstream(dir / "in") << "y\n";
  return {"--simulate=drives.json", "--console", "--trace=trace", "/s", "/lfo"};
}

// What every interrupted or cut-off run must still show: all 248 blocks, then the completion's
// TEST UNIT READY and INQUIRY, and its exit code in "outfile".
void ExpectFinishedRun(const Tool& t, const std::string& label) {
  const std::string trace = t.Trace();
  EXPECT_EQ(CountLines(trace, "0000 3b05"), 248) << label;
  const size_t lastBlock = trace.rfind("0000 3b05");
  EXPECT_NE(trace.find("0000 000000000000000000000000 none 0", lastBlock), std::string::npos) << label;
  EXPECT_NE(trace.find("0000 120000006000000000000000 in 96", lastBlock), std::string::npos) << label;
  EXPECT_EQ(t.status, 0) << label << "\n" << Slurp(t.dir / "err");
  EXPECT_EQ(Slurp(t.dir / "outfile"), "0 \n") << label;
}

struct SignalCase {
  std::string name;
  int signal;
  bool held;  // false: ignored for the whole run, nothing is said
};

// Every catchable signal whose default action ends or stops the process, and SIGXFSZ.
std::vector<SignalCase> WritePhaseSignals() {
  return {{"SIGINT", SIGINT, true},       {"SIGTERM", SIGTERM, true},     {"SIGHUP", SIGHUP, true},
          {"SIGQUIT", SIGQUIT, true},     {"SIGTSTP", SIGTSTP, true},     {"SIGUSR1", SIGUSR1, true},
          {"SIGUSR2", SIGUSR2, true},     {"SIGALRM", SIGALRM, true},     {"SIGVTALRM", SIGVTALRM, true},
          {"SIGPROF", SIGPROF, true},     {"SIGIO", SIGIO, true},         {"SIGXCPU", SIGXCPU, true},
          {"SIGSTKFLT", SIGSTKFLT, true}, {"SIGPWR", SIGPWR, true},        {"SIGRTMIN", SIGRTMIN, true},
          {"SIGRTMIN+5", SIGRTMIN + 5, true}, {"SIGRTMIN+" + std::to_string(SIGRTMAX - SIGRTMIN), SIGRTMAX, true},
          {"SIGXFSZ", SIGXFSZ, false}};
}

TEST(WritePhaseProcess, EachSignalIsHeldUntilTheDriveIsFinished) {
  const std::vector<SignalCase> cases = WritePhaseSignals();
  std::vector<Tool> tools;
  for (const SignalCase& c : cases) {
    const fs::path dir = FreshDir("write_phase_" + c.name);
    const auto args = HiddenRun(dir);
    const int in = OpenRead(dir / "in");
    tools.push_back(StartTool(dir, args, in));
    ::close(in);
  }
  // All runs at once: each is interrupted while its block 100 is on its way.
  for (size_t i = 0; i < tools.size(); ++i) {
    ASSERT_TRUE(Tool::WaitUntil([&] { return tools[i].Blocks() >= 99; })) << cases[i].name;
    ::kill(tools[i].pid, cases[i].signal);
  }
  for (size_t i = 0; i < tools.size(); ++i) {
    tools[i].Wait();
    ExpectFinishedRun(tools[i], cases[i].name);
    const std::string err = Slurp(tools[i].dir / "err");
    const bool saidHeld = err.find(cases[i].name + " received: the update cannot be interrupted") != std::string::npos;
    const bool saidAfter = err.find(cases[i].name + " arrived while the firmware was being written") != std::string::npos;
    EXPECT_EQ(saidHeld, cases[i].held) << cases[i].name << "\n" << err;
    EXPECT_EQ(saidAfter, cases[i].held) << cases[i].name << "\n" << err;
    EXPECT_NE(Slurp(tools[i].dir / "out").find("cannot be interrupted"), std::string::npos) << cases[i].name;
  }
}

// ulimit -f 8: the trace file reaches 8 KiB about block 128. The write fails and is said; the
// drive still gets every block (exit code 0 only when the emulated drive judged the whole image).
TEST(WritePhaseProcess, AFileOverTheSizeLimitOnlyFailsItsWrites) {
  const fs::path dir = FreshDir("write_phase_file_size_limit");
  const auto args = HiddenRun(dir);
  const int in = OpenRead(dir / "in");
  Tool t = StartTool(dir, args, in);
  ::close(in);
  const struct rlimit limit {8 * 1024, 8 * 1024};
  ASSERT_EQ(::prlimit(t.pid, RLIMIT_FSIZE, &limit, nullptr), 0);
  t.Wait();
  EXPECT_EQ(t.status, 0) << Slurp(dir / "err");
  EXPECT_EQ(Slurp(dir / "outfile"), "0 \n");
  EXPECT_LT(t.Blocks(), 248) << "the trace was cut by the limit";
  EXPECT_NE(Slurp(dir / "err").find("trevlomax: cannot write the trace file trace: File too large"), std::string::npos)
      << Slurp(dir / "err");
}

TEST(WritePhaseProcess, AClosedStdoutDoesNotEndTheRun) {
  const fs::path dir = FreshDir("write_phase_closed_stdout");
  const auto args = HiddenRun(dir);
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  ::close(pipeFds[0]);  // nobody reads: every write to stdout fails
  const int in = OpenRead(dir / "in");
  Tool t = StartTool(dir, args, in, pipeFds[1]);
  ::close(in);
  ::close(pipeFds[1]);
  t.Wait();
  ExpectFinishedRun(t, "closed stdout");
}

TEST(WritePhaseProcess, ASignalBeforeTheWritePhaseEndsTheRunAtOnceWithItsExitCode) {
  struct Row {
    std::string name;
    int signal;
    std::string outfile;  // 128 + the signal's number
  };
  const Row rows[] = {{"SIGTERM", SIGTERM, "143 \n"},
                      {"SIGUSR1", SIGUSR1, "138 \n"},
                      {"SIGALRM", SIGALRM, "142 \n"},
                      {"SIGRTMIN", SIGRTMIN, std::to_string(128 + SIGRTMIN) + " \n"}};
  for (const Row& r : rows) {
    const fs::path dir = FreshDir("write_phase_before_" + r.name);
    const auto args = HiddenRun(dir);
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);  // the administrator question waits on this
    Tool t = StartTool(dir, args, pipeFds[0]);
    ::close(pipeFds[0]);
    ASSERT_TRUE(Tool::WaitUntil([&] { return Slurp(dir / "out").find("Administrator rights") != std::string::npos; }));
    ::kill(t.pid, r.signal);
    t.Wait();
    ::close(pipeFds[1]);
    EXPECT_EQ(t.status, 128 + r.signal) << r.name;
    EXPECT_EQ(Slurp(dir / "outfile"), r.outfile) << r.name;
    const std::string said = r.name + " received: the run ends (exit code " + std::to_string(128 + r.signal) + ")";
    EXPECT_NE(Slurp(dir / "err").find(said), std::string::npos) << Slurp(dir / "err");
    EXPECT_EQ(CountLines(t.Trace(), "0000 3b"), 0) << r.name << ": nothing was written";
  }
}

// The lock is held while the drive is written and given back after the completion. Debian's own
// interpreter: python3-dbusmock is installed for it.
TEST(WritePhaseProcess, SleepAndShutdownAreBlockedThroughMockedLogind) {
  if (RunCommand("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null && command -v dbus-daemon dbus-send >/dev/null").status != 0)
  {
    // CI installs them (scripts/install-deps.sh): missing there is a fault, not a reason to skip.
    if (std::getenv("CI")) FAIL() << "python3-dbusmock or dbus is not installed";
    GTEST_SKIP() << "python3-dbusmock or dbus is not installed";
  }
  const fs::path dir = FreshDir("write_phase_logind");
  // A private bus, standing in for the system bus.
  const auto bus = RunCommand("dbus-daemon --session --fork --print-address=1 --print-pid=1");
  const std::string address = bus.out.substr(0, bus.out.find('\n'));
  const std::string busPid = bus.out.substr(bus.out.find('\n') + 1);
  ASSERT_FALSE(address.empty()) << bus.out;
  const std::string env = "DBUS_SYSTEM_BUS_ADDRESS='" + address + "' ";
  RunCommand(env + "/usr/bin/python3 -m dbusmock --system --template logind >" + Quote(dir / "mock.log") +
             " 2>&1 & echo $! >" + Quote(dir / "mock.pid"));
  const std::string list = "dbus-send --bus='" + address +
                           "' --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 "
                           "org.freedesktop.login1.Manager.ListInhibitors 2>&1";
  ASSERT_TRUE(Tool::WaitUntil([&] { return RunCommand(list).status == 0; })) << Slurp(dir / "mock.log");

  const auto args = HiddenRun(dir);
  const int in = OpenRead(dir / "in");
  Tool t = StartTool(dir, args, in, -1, {{"DBUS_SYSTEM_BUS_ADDRESS", address}});
  ::close(in);
  ASSERT_TRUE(Tool::WaitUntil([&] { return t.Blocks() >= 99; }));
  const std::string during = RunCommand(list).out;
  t.Wait();
  for (const char* field : {"\"shutdown:sleep:idle:handle-lid-switch\"", "\"trevlomax\"",
                            "\"Updating drive firmware\"", "\"block\""})
    EXPECT_NE(during.find(field), std::string::npos) << field << "\n" << during;
  EXPECT_TRUE(Tool::WaitUntil([&] { return RunCommand(list).out.find("trevlomax") == std::string::npos; }, 5s))
      << "the lock is released after the completion";
  ExpectFinishedRun(t, "logind");
  EXPECT_EQ(Slurp(dir / "err").find("not blocked"), std::string::npos) << Slurp(dir / "err");

  RunCommand("kill $(cat " + Quote(dir / "mock.pid") + ") " + busPid);
}

}  // namespace
}  // namespace trevlomax::testing
