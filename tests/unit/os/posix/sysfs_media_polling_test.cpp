// The kernel's media polling through sysfs, on a fake tree laid out as the kernel lays it out:
// class/scsi_generic/sgN/device/block/srN, and block/srN/events_poll_msecs holding the interval
// ("-1": the default, "0": off). Held off means 0 and a record in the lock folder; restored means
// the earlier value and no record, also by the next start after a run that was killed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "os/posix/sysfs_media_polling.h"
#include "run/texts.h"
#include "support/files.h"
#include "support/update_rig.h"

namespace trevlomax::testing {
namespace {

namespace fs = std::filesystem;

struct FakeSysfs {
  explicit FakeSysfs(const std::string& name) : root(FreshDir("media_polling/" + name)) {
    fs::create_directories(sys);
    fs::create_directories(lock);
  }
  // sgN with the block devices `disks` behind it; each sr disk gets its interval file.
  void Attach(const std::string& sg, const std::vector<std::string>& disks, const std::string& interval = "2000\n") {
    fs::create_directories(sys / "class/scsi_generic" / sg / "device/block");
    for (const std::string& d : disks) {
      fs::create_directories(sys / "class/scsi_generic" / sg / "device/block" / d);
      fs::create_directories(sys / "block" / d);
      WriteText(Interval(d), interval);
    }
  }
  fs::path Interval(const std::string& disk) const { return sys / "block" / disk / "events_poll_msecs"; }
  fs::path Record() const { return lock / "media-polling"; }

  fs::path root;
  fs::path sys = root / "sys";
  fs::path lock = root / "lock";
};

struct HoldCase {
  const char* name;
  const char* earlier;  // as the kernel shows it
  const char* during;   // the interval file while held off
  const char* record;   // nullptr: none
  const char* after;
  const char* systemDefault = nullptr;  // the kernel's default interval; nullptr: not shown
};

class HoldOffAndRestore : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldOffAndRestore, ZeroWhileHeldThenTheEarlierValue) {
  const HoldCase& c = GetParam();
  FakeSysfs f(c.name);
  f.Attach("sg1", {"sr0"}, c.earlier);
  if (c.systemDefault) {
    fs::create_directories(f.sys / "module/block/parameters");
    WriteText(f.sys / "module/block/parameters/events_dfl_poll_msecs", c.systemDefault);
  }
  SysfsMediaPolling polling(f.lock, f.sys);
  std::string reason;
  const PollingHold hold = polling.HoldOff("/dev/sg1", reason);
  ASSERT_NE(hold, PollingHold::Refused) << reason;
  // Switched (and so recorded) only where polling was on.
  EXPECT_EQ(hold == PollingHold::SwitchedOff, c.record != nullptr);
  EXPECT_EQ(Slurp(f.Interval("sr0")), c.during);
  EXPECT_EQ(fs::exists(f.Record()), c.record != nullptr);
  if (c.record) {
    EXPECT_EQ(Slurp(f.Record()), c.record);
  }

  EXPECT_TRUE(polling.Restore(reason)) << reason;
  EXPECT_EQ(Slurp(f.Interval("sr0")), c.after);
  EXPECT_FALSE(fs::exists(f.Record()));
  // Again: nothing is held any more, nothing is written.
  WriteText(f.Interval("sr0"), "750\n");
  EXPECT_TRUE(polling.Restore(reason));
  EXPECT_EQ(Slurp(f.Interval("sr0")), "750\n");
}

INSTANTIATE_TEST_SUITE_P(Table, HoldOffAndRestore,
                         ::testing::Values(HoldCase{"Desktop", "2000\n", "0", "sr0 2000\n", "2000"},
                                           HoldCase{"KernelDefault", "-1\n", "0", "sr0 -1\n", "-1"},
                                           HoldCase{"DesktopDefault", "-1\n", "0", "sr0 -1\n", "-1", "2000\n"},
                                           // The default is off (no desktop rules): nothing polls,
                                           // and a write would make the kernel poll once.
                                           HoldCase{"DefaultOff", "-1\n", "-1\n", nullptr, "-1\n", "0\n"},
                                           // Off already: nothing to switch, record or put back.
                                           HoldCase{"OffAlready", "0\n", "0\n", nullptr, "0\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::vector<std::string> disks;  // behind sg1; "-" for no sg1 in sysfs at all
  bool intervalFile;
  bool lockFolder;
  const char* reason;  // with <sys> and <lock> for the fake tree's folders
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// Nothing is switched off and nothing recorded; the reason says what was missing.
TEST_P(Refusal, LeavesTheDriveAsItWas) {
  const RefusalCase& c = GetParam();
  FakeSysfs f(c.name);
  if (c.disks != std::vector<std::string>{"-"}) f.Attach("sg1", c.disks);
  if (!c.intervalFile) fs::remove(f.Interval("sr0"));
  if (!c.lockFolder) fs::remove(f.lock);
  SysfsMediaPolling polling(f.lock, f.sys);
  std::string reason;
  EXPECT_EQ(polling.HoldOff("/dev/sg1", reason), PollingHold::Refused);
  std::string expected = c.reason;
  for (const auto& [key, dir] : {std::pair{std::string("<sys>"), f.sys}, std::pair{std::string("<lock>"), f.lock}})
    for (size_t at = expected.find(key); at != std::string::npos; at = expected.find(key))
      expected.replace(at, key.size(), dir.string());
  EXPECT_EQ(reason, expected);
  for (const std::string& d : c.disks)
    if (fs::exists(f.Interval(d))) {
      EXPECT_EQ(Slurp(f.Interval(d)), "2000\n");
    }
  EXPECT_FALSE(fs::exists(f.Record()));
  EXPECT_TRUE(polling.Restore(reason));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    ::testing::Values(
        RefusalCase{"NoSysfs", {"-"}, true, true, "no <sys>/class/scsi_generic/sg1/device in sysfs"},
        RefusalCase{"NoSrAttached", {}, true, true,
                    "no sr block device behind it: the sr driver is not attached to the drive"},
        RefusalCase{"NotAnSrDisk", {"sdb"}, true, true, "its block device sdb is not an sr (CD/DVD) device"},
        RefusalCase{"TwoDisks", {"sr0", "sr1"}, true, true, "more than one block device behind it"},
        RefusalCase{"NoIntervalFile", {"sr0"}, false, true,
                    "cannot read <sys>/block/sr0/events_poll_msecs: No such file or directory"},
        // Never off without a record that puts it back after a crash.
        RefusalCase{"NoRecordPossible", {"sr0"}, true, false,
                    "no record to put it back after a crash: cannot write <lock>/media-polling: the folder <lock> "
                    "does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LeftCase {
  const char* name;
  const char* record;
  const char* now;    // sr0's interval at the next start; nullptr: sr0 is gone
  const char* after;  // sr0's interval after it
  bool ok;
};

class LeftByAKilledRun : public ::testing::TestWithParam<LeftCase> {};

TEST_P(LeftByAKilledRun, PutBackAtTheNextStartAndTheRecordRemoved) {
  const LeftCase& c = GetParam();
  FakeSysfs f(c.name);
  if (c.now) f.Attach("sg1", {"sr0"}, c.now);
  WriteText(f.Record(), c.record);
  std::string reason;
  EXPECT_EQ(RestoreLeftMediaPolling(f.lock, reason, f.sys), c.ok) << reason;
  if (c.now) {
    EXPECT_EQ(Slurp(f.Interval("sr0")), c.after);
  }
  EXPECT_FALSE(fs::exists(f.Record()));
  // Nothing left for the start after.
  EXPECT_TRUE(RestoreLeftMediaPolling(f.lock, reason, f.sys));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeftByAKilledRun,
    ::testing::Values(LeftCase{"StillOff", "sr0 2000\n", "0\n", "2000", true},
                      LeftCase{"DefaultStillOff", "sr0 -1\n", "0\n", "-1", true},
                      // Somebody set another interval since: theirs stays.
                      LeftCase{"SetSince", "sr0 2000\n", "500\n", "500\n", true},
                      LeftCase{"DiskGone", "sr0 2000\n", nullptr, "", true},
                      // Not ours to act on: a name that leads elsewhere under sysfs.
                      LeftCase{"Foreign", "sr0/../../x 2000\n", "0\n", "0\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaPollingRecord, WhatAKilledRunLeavesIsWhatTheNextStartPutsBack) {
  FakeSysfs f("killed");
  f.Attach("sg1", {"sr0"}, "2000\n");
  std::string left;
  {
    SysfsMediaPolling polling(f.lock, f.sys);
    std::string reason;
    ASSERT_NE(polling.HoldOff("/dev/sg1", reason), PollingHold::Refused) << reason;
    left = Slurp(f.Record());
  }
  // The state a kill -9 would have left: polling off, the record in place.
  WriteText(f.Interval("sr0"), "0\n");
  WriteText(f.Record(), left);
  std::string reason;
  EXPECT_TRUE(RestoreLeftMediaPolling(f.lock, reason, f.sys)) << reason;
  EXPECT_EQ(Slurp(f.Interval("sr0")), "2000");
  EXPECT_FALSE(fs::exists(f.Record()));
}

// The whole procedure on the fake tree, two drives (the last accepted first).
struct UpdateOnFakeSysfs {
  UpdateOnFakeSysfs(const std::string& name, bool srAttached)
      : f("update/" + name), rig(Recipe(), PlainImage(Recipe())) {
    for (uint8_t target : {0, 1}) {
      f.Attach("sg" + std::to_string(target),
               srAttached ? std::vector<std::string>{"sr" + std::to_string(target)} : std::vector<std::string>{});
      TestDrive d;
      d.target = target;
      rig.AddDrive(d);
      rig.transport.nodes[d.Address()] = "/dev/sg" + std::to_string(target);
    }
  }
  static PackageRecipe Recipe() {
    PackageRecipe recipe;
    recipe.model = "TOB-648";  // family E: identity read, open, one block, activate, TEST UNIT READY, INQUIRY
    recipe.totalLength = 0x8000;
    recipe.blockSize = 0x8000;
    return recipe;
  }
  Session& Run() {
    SysfsMediaPolling polling(f.lock, f.sys);
    Session& s = rig.Start({0, 1});
    s.errorStream = &err;
    s.mediaPolling = &polling;
    rig.Run();
    return s;
  }
  FakeSysfs f;
  UpdateRig rig;
  std::ostringstream err;
};

TEST(MediaPollingUpdate, EachDriveOffAtItsImageCommandsAndBackAfter) {
  UpdateOnFakeSysfs u("attached", true);
  std::vector<std::string> seen;
  u.rig.transport.When([&](const TransportRequest& r) {
    if (r.cdb[0] == 0x3B && r.cdb[1] == 0x06)
      seen.push_back("sr0 " + Slurp(u.f.Interval("sr0")) + ", sr1 " + Slurp(u.f.Interval("sr1")));
    return false;
  }, ScriptedAnswer::Good());
  Session& s = u.Run();
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(u.rig.transport.requests.size(), 12u);
  EXPECT_EQ(seen, (std::vector<std::string>{"sr0 2000\n, sr1 0", "sr0 0, sr1 2000"}));
  EXPECT_EQ(Slurp(u.f.Interval("sr0")), "2000");
  EXPECT_EQ(Slurp(u.f.Interval("sr1")), "2000");
  EXPECT_FALSE(fs::exists(u.f.Record()));
  EXPECT_EQ(u.err.str(), "");
}

TEST(MediaPollingUpdate, DrivesWithoutSrGetOneNoteAndAreUpdated) {
  UpdateOnFakeSysfs u("not_attached", false);
  Session& s = u.Run();
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_EQ(u.rig.transport.requests.size(), 12u);
  EXPECT_EQ(u.rig.window.BoxTexts(), std::vector<std::string>{texts::kRestartQuestion});
  EXPECT_FALSE(fs::exists(u.f.Record()));
  EXPECT_EQ(u.err.str(),
            "trevlomax: note: the kernel's media polling of /dev/sg1 could not be switched off during the update (no "
            "sr block device behind it: the sr driver is not attached to the drive); it may send its own commands to "
            "the drive while it is written\n");
}

}  // namespace
}  // namespace trevlomax::testing
