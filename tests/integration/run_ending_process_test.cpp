// The built tool at its questions, ended from outside: whatever ends the run, the process status,
// "outfile" and the result record carry the same code; and between two drives nothing is held
// that would let a signal through to a drive the user no longer wants written.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/tool_process.h"

namespace trevlomax::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Interactive {
  Tool tool;
  int input = -1;  // the write end of the tool's standard input

  Interactive(const fs::path& dir, const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    tool = StartTool(dir, args, fds[0]);
    ::close(fds[0]);
    input = fds[1];
  }
  ~Interactive() { CloseInput(); }
  void Type(const std::string& text) const { EXPECT_EQ(::write(input, text.data(), text.size()), ssize_t(text.size())); }
  void CloseInput() {
    if (input >= 0) ::close(input);
    input = -1;
  }
  bool WaitForOutput(const std::string& text) const {
    return Tool::WaitUntil([&] { return Slurp(tool.dir / "out").find(text) != std::string::npos; });
  }
  // Yes to the administrator question, then the console's update prompt.
  bool ReachUpdatePrompt() const {
    Type("y\n");
    return WaitForOutput("Type u and Enter");
  }
};

// The status, "outfile" and the record's exitCode are one number.
void ExpectOneCode(const Tool& t, const std::string& label) {
  ASSERT_GE(t.status, 0) << label;
  EXPECT_EQ(Slurp(t.dir / "outfile"), std::to_string(t.status) + " \n") << label << "\n" << Slurp(t.dir / "err");
  const json j = json::parse(Slurp(t.dir / "result.json"), nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << label;
  EXPECT_EQ(j["exitCode"], t.status) << label << "\n" << j.dump();
}

const std::vector<std::string> kConsoleRun = {"--simulate-fast", "--console", "--trace=trace", "--result=result.json",
                                              "/lfo"};

TEST(RunEnding, ASignalAtTheRestartQuestionEndsWithTheUpdatesCodeEverywhere) {
  const fs::path dir = FreshDir("run_ending/restart_question");
  Interactive run(dir, kConsoleRun);
  ASSERT_TRUE(run.ReachUpdatePrompt());
  run.Type("u\n");
  ASSERT_TRUE(run.WaitForOutput("Please re-boot your computer"));
  ::kill(run.tool.pid, SIGTERM);
  run.tool.Wait();
  EXPECT_EQ(run.tool.status, 0) << Slurp(dir / "err");
  ExpectOneCode(run.tool, "restart question");
  const json j = json::parse(Slurp(dir / "result.json"));
  EXPECT_EQ(j["outcome"], "interrupted");
  ASSERT_EQ(j["drives"].size(), 1u);
  EXPECT_EQ(j["drives"][0]["updated"], true);
}

TEST(RunEnding, ClosingTheTerminalAtThePromptGivesOneCode) {
  // The end of input and the hang-up arrive together; whichever ends the run decides for all.
  for (int round = 0; round < 4; ++round) {
    const fs::path dir = FreshDir("run_ending/hangup_" + std::to_string(round));
    Interactive run(dir, kConsoleRun);
    ASSERT_TRUE(run.ReachUpdatePrompt());
    run.CloseInput();
    ::kill(run.tool.pid, SIGHUP);
    run.tool.Wait();
    ExpectOneCode(run.tool, "round " + std::to_string(round));
    EXPECT_EQ(CountLines(run.tool.Trace(), "0000 3b"), 0);
  }
}

TEST(RunEnding, CtrlCAtTheSecondDrivesQuestionEndsBeforeItIsWritten) {
  const fs::path dir = FreshDir("run_ending/second_drive");
  // 0:1 is updated first (the drive accepted last); 0:0 already runs the carried version.
  WriteText(dir / "drives.json", R"({ "drives": [
    { "adapter": 0, "target": 0, "product": "DVD-RW MXA-512", "revision": "1.03",
      "compat_code": "4d b2 58 a7 12 ed", "update": { "expect": "carried" } },
    { "adapter": 0, "target": 1, "product": "DVD-RW MXA-512", "revision": "1.02",
      "compat_code": "4d b2 58 a7 12 ed", "update": { "expect": "carried" } } ] })");
  Interactive run(dir, {"--simulate=drives.json", "--simulate-fast", "--console", "--trace=trace", "--result=result.json", "/lfo"});
  ASSERT_TRUE(run.ReachUpdatePrompt());
  run.Type("u\n");
  ASSERT_TRUE(run.WaitForOutput("The FW is the same as previous one."));
  ::kill(run.tool.pid, SIGINT);
  run.tool.Wait();
  const std::string trace = run.tool.Trace();
  EXPECT_EQ(CountLines(trace, "0001 3b05"), 248);
  EXPECT_EQ(CountLines(trace, "0000 3b"), 0) << "the second drive was written";
  // A drive the run was asked to update was left alone: not a success.
  EXPECT_EQ(run.tool.status, 1) << Slurp(dir / "err");
  ExpectOneCode(run.tool, "second drive");
  EXPECT_NE(Slurp(dir / "err").find("SIGINT received: the run ends (exit code 1)"), std::string::npos)
      << Slurp(dir / "err");
}

}  // namespace
}  // namespace trevlomax::testing
