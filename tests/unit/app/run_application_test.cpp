// Start-up without a window: presets, the command line, the exit-code log, single instance,
// PumpingSleep on a scripted window.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>

#include "app/application_instance.h"
#include "app/command_line.h"
#include "app/run_application.h"
#include "core/virtual_clock.h"
#include "fake_front_end.h"
#include "support/files.h"
#include "support/scripted_transport.h"
#include "support/scripted_window.h"
#include "support/test_package.h"

namespace trevlomax::testing {
namespace {

namespace fs = std::filesystem;

// A run in a fresh directory that is also the current directory (for "outfile").
class StartUp : public ::testing::Test {
 protected:
  // Each test calls this before Start. It makes a fresh directory and builds a package record from
  // the recipe with a 64-byte zero payload. It points the run's transport and clock at the
  // fixture's fakes, puts the log root and lock directory inside that directory, and then makes it
  // the current directory so a relative "outfile" lands there. record_ is a member because
  // PackageView keeps only the raw data pointer, which must stay valid until Start returns.
  void Prepare(const std::string& name, PackageRecipe recipe = {}) {
    dir_ = FreshDir("run/" + name);
    record_ = MakeRecord(recipe, std::vector<uint8_t>(64, 0));
    config_.form.package = PackageView{record_.data()};
    config_.form.transport = &transport_;
    config_.form.system = &clock_;
    config_.logRoot = dir_ / "root";
    config_.lockDir = dir_;
    cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  // Puts the saved directory back. Loops call this by hand before their next Prepare; otherwise
  // cwd_ would capture the previous case's directory and the process would never return to the
  // original. The guard covers tests that never called Prepare, and a second call is harmless
  // because cwd_ still holds the original.
  void TearDown() override {
    if (!cwd_.empty()) fs::current_path(cwd_);
  }
  // The first argument stands for the program path, so the options given start at the second
  // position, as on a real command line.
  int32_t Start(std::vector<std::string> options) {
    config_.args = {"/usr/bin/trevlomax"};
    config_.args.insert(config_.args.end(), options.begin(), options.end());
    return RunApplication(config_, fe_);
  }
  // The preset log's fixed place under the log root; the log-preset tests read it and block its
  // "kt" folder.
  fs::path LogFile() const { return config_.logRoot / "kt" / "bin" / "logs" / "cpeExitCode.txt"; }

  fs::path dir_, cwd_;
  std::vector<uint8_t> record_;
  ScriptedTransport transport_;
  VirtualClock clock_;
  RunConfig config_;
  FakeFrontEnd fe_;
};

struct OptionCase {
  std::vector<std::string> args;
  bool silent;
};

TEST_F(StartUp, SilentOptionsAreWholeArgumentsInAnyCase) {
  // Exactly /au, /s and /sm count, in any letter case, and only as whole arguments: "/s " with a
  // trailing space, "/sm2" and a dash instead of a slash all fail. The last case shows a silent
  // option is found anywhere among the arguments, not only first.
  const OptionCase cases[] = {
      {{"/au"}, true},      {{"/S"}, true},        {{"/sM"}, true},     {{"/AU"}, true},
      {{"-s"}, false},      {{"s"}, false},        {{"/silent"}, false}, {{"/s "}, false},
      {{"/sm2"}, false},    {{"--s"}, false},      {{}, false},          {{"x", "/Sm", "y"}, true},
  };
  for (const OptionCase& c : cases) {
    Prepare("options");
    // Reset the fake so flags recorded by the previous case cannot satisfy this case's checks.
    fe_ = FakeFrontEnd{};
    EXPECT_EQ(Start(c.args), 0);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(fe_.formContext.silentMode, c.silent) << label;
    EXPECT_EQ(fe_.showMainForm, !c.silent) << label;
    EXPECT_EQ(fe_.title, "VXN Osmira");
    EXPECT_TRUE(fe_.formCreated && fe_.loopRan);
    // None of these options asks for the exit-code file, so no run may create it.
    EXPECT_FALSE(fs::exists("outfile")) << label;
    TearDown();
  }
}

// presetSilent alone makes the run silent but keeps the form shown, so silent and hidden are
// separate switches. Giving an unrelated option (/lfo) does not turn the preset off.
TEST_F(StartUp, PresetsApplyAndOptionsOnlySwitchOn) {
  Prepare("presets", PackageRecipe{.presetSilent = 1, .presetHidden = 0});
  EXPECT_EQ(Start({"/lfo"}), 0);
  EXPECT_TRUE(fe_.formContext.silentMode);
  EXPECT_TRUE(fe_.showMainForm);
  TearDown();
  // Any nonzero presetHidden counts as on: 7 hides the form just as 1 would, and silent mode stays
  // off.
  Prepare("presets_hidden", PackageRecipe{.presetSilent = 0, .presetHidden = 7});
  fe_ = FakeFrontEnd{};
  EXPECT_EQ(Start({}), 0);
  EXPECT_FALSE(fe_.formContext.silentMode);
  EXPECT_FALSE(fe_.showMainForm);
}

TEST_F(StartUp, LfoWritesTheExitCodeToOutfile) {
  Prepare("lfo");
  // The front end's exit code is what Start returns and what lands in outfile, formatted as
  // ExitCodeLine gives it.
  fe_.exitCode = 3010;
  EXPECT_EQ(Start({"/LFO"}), 3010);
  EXPECT_EQ(Slurp("outfile"), ExitCodeLine(3010));
  EXPECT_FALSE(fe_.formContext.silentMode) << "/lfo only writes the log; it does not start a silent run";
}

// The restart ends this process: the exit code must be on disk, its file closed, before it is
// asked for; and it is asked for only when the user chose it.
TEST_F(StartUp, RebootIsRequestedOnlyAfterTheExitCodeIsWritten) {
  // Overrides the clock's reboot hook to capture outfile's contents at the moment of the request,
  // then forwards to the base so rebootRequests still counts it.
  struct RebootWatcher : VirtualClock {
    std::string outfileAtReboot;
    void RequestReboot() override {
      outfileAtReboot = Slurp("outfile");
      VirtualClock::RequestReboot();
    }
  };
  for (bool chosen : {true, false}) {
    Prepare(chosen ? "reboot_yes" : "reboot_no");
    RebootWatcher watcher;
    // Must come after Prepare, which points the system back at clock_. watcher lives only for this
    // iteration, and the next Prepare repoints the system before it is used again.
    config_.form.system = &watcher;
    fe_ = FakeFrontEnd{};
    fe_.exitCode = chosen ? 3010 : 0;
    fe_.rebootRequested = chosen;
    EXPECT_EQ(Start({"/lfo"}), chosen ? 3010 : 0);
    // With /lfo given but no reboot chosen, the exit code is still written and no request is made.
    EXPECT_EQ(watcher.rebootRequests, chosen ? 1 : 0);
    if (chosen) {
      EXPECT_EQ(watcher.outfileAtReboot, ExitCodeLine(3010));
    }
    TearDown();
  }
}

TEST_F(StartUp, LfoTwiceEmptiesOutfileAndWritesOnce) {
  Prepare("lfo_twice");
  // Stale text from "an older run" shows whether the run truncates or appends.
  std::ofstream("outfile") << "an older run's text\n";
  fe_.exitCode = 5;
  // Runs while the form is being made, so it shows the file was emptied at start-up, before the
  // window, and is filled only when the run ends.
  fe_.onCreateForm = [] { EXPECT_EQ(fs::file_size("outfile"), 0u); };
  // /lfo given twice still yields a single exit-code line.
  EXPECT_EQ(Start({"/lfo", "/lfo"}), 5);
  EXPECT_EQ(Slurp("outfile"), ExitCodeLine(5));
}

TEST_F(StartUp, LogPresetTakesTheCodeAndOutfileStaysEmpty) {
  Prepare("lfo_and_log", PackageRecipe{.presetLog = 1});
  fe_.exitCode = 259;
  // The preset log takes the code; outfile is still created, which empties it, but nothing is
  // written to it.
  EXPECT_EQ(Start({"/lfo"}), 259);
  EXPECT_EQ(Slurp(LogFile()), ExitCodeLine(259));
  EXPECT_TRUE(fs::exists("outfile"));
  EXPECT_EQ(fs::file_size("outfile"), 0u);
}

TEST_F(StartUp, LogFileIsEmptiedAndWrittenWhenTheFolderExists) {
  Prepare("log_exists", PackageRecipe{.presetLog = 1});
  fs::create_directories(LogFile().parent_path());
  // Two stale lines in an existing log are replaced by the single new line, not appended to.
  std::ofstream(LogFile()) << "999 \n999 \n";
  EXPECT_EQ(Start({}), 0);
  EXPECT_EQ(Slurp(LogFile()), ExitCodeLine(0));
}

// Nothing was done, but the log that was asked for cannot be written: not a success.
TEST_F(StartUp, LogFolderThatCannotBeCreatedEndsAtOnceWithOne) {
  Prepare("log_blocked", PackageRecipe{.presetLog = 1});
  // A file where the folder "kt" should be.
  fs::create_directories(config_.logRoot);
  // A plain file named "kt" makes creating the log folder under it impossible.
  std::ofstream(config_.logRoot / "kt") << "not a folder";
  fe_.exitCode = 5;
  // The front end's code 5 is never used: the run stops with 1 before the form and the loop.
  // outfile, which does not depend on the blocked folder, still records the 1.
  EXPECT_EQ(Start({"/lfo"}), 1);
  EXPECT_FALSE(fe_.formCreated);
  EXPECT_FALSE(fe_.loopRan);
  EXPECT_EQ(Slurp("outfile"), ExitCodeLine(1));
}

// An exception is never a success: 1, unless the run had already failed with a code of its own.
TEST_F(StartUp, ExceptionIsShownWithTheTitleAndAFailureCodeWritten) {
  Prepare("exception");
  // Worked pairs: 999 and 5 come through unchanged, while 0 and 3010 both become 1. Prepare runs
  // once, so each run must overwrite the outfile left by the one before.
  for (const auto& [before, after] : {std::pair{999, 999}, std::pair{5, 5}, std::pair{0, 1}, std::pair{3010, 1}}) {
    fe_ = FakeFrontEnd{};
    fe_.exitCode = before;
    // Throwing from CreateForm means the message loop is never reached, and the exception's text
    // must reach ShowException.
    fe_.onCreateForm = [] { throw std::runtime_error("window failed"); };
    EXPECT_EQ(Start({"/lfo"}), after) << before;
    EXPECT_EQ(fe_.exceptionTitle, "VXN Osmira");
    EXPECT_EQ(fe_.exceptionMessage, "window failed");
    EXPECT_FALSE(fe_.loopRan);
    EXPECT_EQ(Slurp("outfile"), ExitCodeLine(after)) << before;
  }
}

TEST_F(StartUp, SecondStartEndsWithZeroAndTouchesNothing) {
  Prepare("second", PackageRecipe{.presetLog = 1});
  // Takes the single-instance lock in the lock directory the run will use, standing in for a first
  // instance.
  InstanceLock first(config_.lockDir, ApplicationInstance());
  std::string error;
  // Without the lock held, the rest would test an ordinary start rather than a second one.
  ASSERT_EQ(first.Acquire(error), InstanceLock::Outcome::kHeld) << error;
  ASSERT_TRUE(first.Held());
  fe_.exitCode = 5;
  // The second start returns 0 rather than the front end's 5. It leaves the front end
  // uninitialised and writes neither outfile nor the preset log, not even the log root.
  EXPECT_EQ(Start({"/lfo"}), 0);
  EXPECT_FALSE(fe_.initialised);
  EXPECT_FALSE(fe_.formCreated);
  EXPECT_FALSE(fs::exists("outfile"));
  EXPECT_FALSE(fs::exists(config_.logRoot));
}

#ifndef _WIN32  // the lock file's rules; Windows takes a named mutex
// Unguarded, two runs could write one drive at once: a lock that cannot be taken for any
// reason other than another instance holding it ends the run before the window (and discovery).
TEST_F(StartUp, LockThatCannotBeTakenStopsTheRunBeforeAnyDrive) {
  // Each row names a subdirectory, a way to spoil its lock directory, and whether the row needs
  // root. Rows marked rootOnly are skipped unless the effective uid is 0.
  struct Row {
    std::string name;
    std::function<void(const fs::path& dir)> spoil;  // makes dir/lock unusable
    bool rootOnly;
  };
  const std::string lockName = "VXN Osmira.lock";
  // In "missing" the lock directory does not exist, and the run must not create it; it must stop
  // with 1.
  const Row rows[] = {
      {"missing", [](const fs::path&) {}, false},
      {"not_a_directory", [](const fs::path& d) { std::ofstream(d) << "x"; }, false},
      {"lock_is_a_link",
       [&](const fs::path& d) {
         fs::create_directory(d);
         // The lock file is a dangling link to a sibling "elsewhere". A later check confirms the
         // run did not follow it and create the target.
         fs::create_symlink(d.parent_path() / "elsewhere", d / lockName);
       },
       false},
      {"lock_of_another_user",
       [&](const fs::path& d) {
         fs::create_directory(d);
         std::ofstream(d / lockName) << "";
         // Hands the lock file to a uid other than the test's; changing ownership this way needs
         // root.
         ASSERT_EQ(::chown((d / lockName).c_str(), 65534, 65534), 0);
       },
       true},
      {"others_can_write_the_directory",
       [](const fs::path& d) {
         // Mode 01777 makes the directory world-writable with the sticky bit set.
         fs::create_directory(d);
         ::chmod(d.c_str(), 01777);
       },
       true},
  };
  // Prepare runs once; each row gets its own subdirectory, so one row's spoilt state cannot affect
  // another.
  Prepare("lock_unusable", PackageRecipe{.presetLog = 1});
  for (const Row& r : rows) {
    if (r.rootOnly && ::geteuid() != 0) continue;
    fs::create_directory(dir_ / r.name);
    // The lock directory sits one level below the row's subdirectory, so each spoil function
    // controls whether it exists and what it is.
    config_.lockDir = dir_ / r.name / "lockdir";
    r.spoil(config_.lockDir);
    fe_ = FakeFrontEnd{};
    // Unlike a blocked log folder, a lock failure writes nothing: the code is 1, but neither
    // outfile nor the log root appears, and the front end is never initialised.
    EXPECT_EQ(Start({"/lfo"}), 1) << r.name;
    EXPECT_FALSE(fe_.initialised) << r.name;
    EXPECT_FALSE(fe_.formCreated) << r.name;
    EXPECT_FALSE(fs::exists(dir_ / r.name / "elsewhere")) << r.name;
    EXPECT_FALSE(fs::exists("outfile")) << r.name;
    EXPECT_FALSE(fs::exists(config_.logRoot)) << r.name;
  }
}
#endif

TEST(Extensions, ParsedAndCheckedTable) {
  struct Row {
    std::vector<std::string> args;
    bool console, help, version, simulate;
    std::string simulateFile, traceFile;
    bool error;
  };
  // Rows show the rules. --trace needs a value, either after "=" or as the next argument, and an
  // empty value is an error. --simulate takes a file only after "=", so a following "d.json" is
  // left alone. Flags reject "=value", an unknown "--" option is an error even beside /lfo, and
  // unrecognised single-dash arguments are ignored rather than errors.
  const Row rows[] = {
      {{"t"}, false, false, false, false, "", "", false},
      {{"t", "--console"}, true, false, false, false, "", "", false},
      {{"t", "--simulate"}, false, false, false, true, "", "", false},
      {{"t", "--simulate=d.json", "/s"}, false, false, false, true, "d.json", "", false},
      {{"t", "--trace=cmds.txt"}, false, false, false, false, "", "cmds.txt", false},
      {{"t", "--trace"}, false, false, false, false, "", "", true},
      {{"t", "--trace="}, false, false, false, false, "", "", true},
      {{"t", "--help", "--version"}, false, true, true, false, "", "", false},
      {{"t", "--unknown", "/lfo"}, false, false, false, false, "", "", true},
      {{"t", "-h", "-V"}, false, true, true, false, "", "", false},
      {{"t", "-s", "-hx", "/lfo"}, false, false, false, false, "", "", false},  // not ours: ignored
      {{"t", "--trace", "cmds.txt", "/s"}, false, false, false, false, "", "cmds.txt", false},
      {{"t", "--simulate", "d.json"}, false, false, false, true, "", "", false},  // its FILE only after =
      {{"t", "--simulate-fast=d.json"}, false, false, false, false, "", "", true},
      {{"t", "--console=yes"}, false, false, false, false, "", "", true},
  };
  for (const Row& r : rows) {
    const Extensions e = ParseExtensions(r.args);
    EXPECT_EQ(e.console, r.console);
    EXPECT_EQ(e.help, r.help);
    EXPECT_EQ(e.version, r.version);
    EXPECT_EQ(e.simulate, r.simulate);
    EXPECT_EQ(e.simulateFile, r.simulateFile);
    EXPECT_EQ(e.traceFile, r.traceFile);
    // The last argument labels a failing row, since it is usually the one being tested.
    EXPECT_EQ(!e.error.empty(), r.error) << r.args.back();
  }
  // "-yv" is split into -y and -v. --result and --describe-drives take the next argument as their
  // value, and "-" is accepted as one.
  const Extensions joined = ParseExtensions({"t", "-yv", "--result", "r.json", "--describe-drives", "-"});
  EXPECT_TRUE(joined.answers.assumeYes);
  EXPECT_TRUE(joined.verbose);
  EXPECT_EQ(joined.resultFile, "r.json");
  EXPECT_EQ(joined.describeFile, "-");
  // Unrecognised single-dash arguments are kept whole and in order. "-hx" is not split even though
  // -h is known, which is why that row leaves help false.
  EXPECT_EQ(ParseExtensions({"t", "-s", "-hx"}).unknown, (std::vector<std::string>{"-s", "-hx"}));
}

// PumpingSleep on the scripted window: steps of at most 1000 ms, events between steps only.
TEST(PumpingSleep, StepsAndEventPasses) {
  struct Row {
    int32_t ms;
    std::vector<uint32_t> sleeps;
    int passes;
  };
  // A time is split into steps of at most 1000 ms, with one event pass between consecutive steps,
  // so passes are steps minus one. For example, 3000 gives three full steps and two passes, and
  // 1500 gives 1000 then 500 with one pass. 0 ms neither sleeps nor processes events.
  const Row rows[] = {{0, {}, 0},          {1, {1}, 0},
                      {1000, {1000}, 0},    {1001, {1000, 1}, 1},
                      {2000, {1000, 1000}, 1}, {3000, {1000, 1000, 1000}, 2},
                      {1500, {1000, 500}, 1}};
  const std::vector<uint8_t> record = MakeRecord(PackageRecipe{}, std::vector<uint8_t>(64, 0));
  for (const Row& r : rows) {
    ScriptedTransport transport;
    ScriptedWindow window;
    VirtualClock clock;
    // A fresh transport, window, clock and session per row, so the recorded sleeps and pass counts
    // start empty.
    Session session(PackageView{record.data()}, transport, window, clock);
    PumpingSleep(session, r.ms);
    EXPECT_EQ(clock.sleeps, r.sleeps) << r.ms;
    EXPECT_EQ(window.processEventsCalls, r.passes) << r.ms;
  }
}

}  // namespace
}  // namespace trevlomax::testing
