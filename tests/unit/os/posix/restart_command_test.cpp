// The restart command (Linux): a failure is said on stderr, and the command starts with none of
// the run's blocked or ignored signals.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "os/posix/restart_command.h"
#include "support/files.h"

namespace trevlomax {
namespace {

namespace fs = std::filesystem;

TEST(RestartCommand, AFailedRestartIsOneLineNamingWhy) {
  struct Row {
    std::vector<std::string> argv;
    std::string line;  // empty: nothing said
  };
  const Row rows[] = {
      {{"true"}, ""},
      {{"false"},
       "trevlomax: the computer could not be restarted (false ended with exit status 1); restart it yourself\n"},
      {{"/nonexistent/systemctl", "reboot"},
       "trevlomax: the computer could not be restarted (/nonexistent/systemctl was not found); restart it yourself\n"},
      {{"no-such-command-anywhere", "reboot"},
       "trevlomax: the computer could not be restarted (no-such-command-anywhere was not found); restart it "
       "yourself\n"},
      {{"sh", "-c", "kill -KILL $$"},
       "trevlomax: the computer could not be restarted (sh -c kill -KILL $$ was ended by signal 9); restart it "
       "yourself\n"},
  };
  for (const Row& r : rows) {
    std::ostringstream err;
    RequestRestart(r.argv, err);
    EXPECT_EQ(err.str(), r.line) << r.argv[0];
  }
}

// The signals of a "Name:\t<hex>" line of /proc/<pid>/status, without the ones the C library
// keeps for itself (32 up to SIGRTMIN), which it neither lets a program change nor resets.
uint64_t StatusSignals(const std::string& status, const std::string& name) {
  const size_t at = status.find("\n" + name + ":\t");
  if (at == std::string::npos) return ~uint64_t{0};
  uint64_t set = std::stoull(status.substr(at + name.size() + 3, 16), nullptr, 16);
  for (int s = 32; s < SIGRTMIN; ++s) set &= ~(uint64_t{1} << (s - 1));
  return set;
}

TEST(RestartCommand, TheCommandStartsWithNoSignalBlockedOrIgnored) {
  const fs::path dir = testing::FreshDir("restart_command_signals");
  // What the run has while it asks for the restart: signals held, SIGPIPE and SIGXFSZ ignored.
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGRTMIN}) sigaddset(&held, s);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &held, &before), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldPipe {};
  struct sigaction oldSize {};
  sigaction(SIGPIPE, &ignore, &oldPipe);
  sigaction(SIGXFSZ, &ignore, &oldSize);

  // cp reads /proc/self/status as itself: the mask and dispositions it was started with.
  const std::string why = RunWithCleanSignals({"cp", "/proc/self/status", (dir / "status").string()});

  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGXFSZ, &oldSize, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_EQ(why, "");
  const std::string status = testing::Slurp(dir / "status");
  EXPECT_EQ(StatusSignals(status, "SigBlk"), 0u) << status;
  EXPECT_EQ(StatusSignals(status, "SigIgn"), 0u) << status;
}

}  // namespace
}  // namespace trevlomax
