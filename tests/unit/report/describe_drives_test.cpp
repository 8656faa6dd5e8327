// --describe-drives: a snapshot of the drives, replayed by --simulate=FILE, answers the drive
// list and discovery exactly as the drives did.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/virtual_clock.h"
#include "discovery/discovery.h"
#include "report/drive_list.h"
#include "run/session.h"
#include "simulator/drive_json.h"
#include "simulator/emulated_transport.h"
#include "support/emulated_host.h"
#include "support/files.h"
#include "support/scripted_window.h"
#include "support/test_package.h"

namespace trevlomax::testing {
namespace {

namespace fs = std::filesystem;

// Image code 31 ce 52 ad 73 8c in the identity block of a plain MXA-512 package.
constexpr const char* kDrives = R"({ "drives": [
  { "adapter": 0, "target": 0, "product": "DVD-RW MXA-512", "revision": "1.02", "compat_code": "31ce52ad738c" },
  { "adapter": 0, "target": 1, "product": "DVD-RW MXA-512", "revision": "1.02",
    "page7": "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f 30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f 40 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54 55 56 57 58 59 5a 5b 5c 5d 5e 5f 60 61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70 71 72 73 74 75 76 77 78 79 00 00 00 00 00 00" },
  { "adapter": 0, "target": 2, "vendor": { "hex": "54 52 00 56 ff 4c 4f 20" }, "product": "DVD-RW MXA-512",
    "revision": "1.01", "vendor_inquiry": true, "compat_code": "31ce52ad738c", "inquiry_36_41": "01 02 03 04 05 06" },
  { "adapter": 0, "target": 3, "product": "CD-ROM OTHER", "revision": "2.00", "vendor_command": false },
  { "adapter": 0, "target": 4, "revision": "1.02",
    "faults": [ { "type": "fail", "command": "inquiry", "times": 0, "sense_bytes": "72 02 04 01 00 00 00 00" } ] },
  { "adapter": 0, "target": 5, "product": "DVD-RW MXA-512", "revision": "1.02", "compat_code": "31ce52ad738c",
    "faults": [ { "type": "fail", "command": "vendor_probe", "length": 0, "times": 0, "sense": "5/24/00" },
                { "type": "fail", "command": "vendor_read_page", "times": 0, "status": 0, "host_status": 7 } ] },
  { "adapter": 0, "target": 6, "product": "DVD-RW MXA-512", "revision": "1.02", "compat_code": "31ce52ad738c",
    "faults": [ { "type": "short", "command": "inquiry", "times": 0, "moved": 40 } ] },
  { "adapter": 1, "target": 0, "peripheral_type": 0 },
  { "adapter": 1, "target": 1, "lun": 1 }
] })";

// Returns the default PackageRecipe record wrapping a plain image of kSlotSize built from these
// three bytes at the recipe's identity offset. The vector owns the bytes that the PackageView in
// the test points into, so it is kept alive for the whole test.
std::vector<uint8_t> Package() {
  const uint8_t code[3] = {0x31, 0x52, 0x73};
  PackageRecipe recipe;
  return MakeRecord(recipe, MakePlainImage(kSlotSize, recipe.identityOffset, code));
}

// Each call builds a fresh emulated transport from the JSON text, so every run starts from the
// drives as described rather than from whatever an earlier run left in them; the package is passed
// by address.
std::unique_ptr<emulated::EmulatedTransport> Replay(const std::string& text, const PackageView& package,
                                                    System& system) {
  return testing::EmulatedFromJson(text, system, &package);
}

// What one run showed: the drive list as printed, the discovery trace file's contents, the items
// handed to the window, and the update list cut to its count. Two runs of the same drives must
// agree on all four.
struct Seen {
  std::string listText;
  std::string discoveryTrace;
  std::vector<std::string> items;
  std::vector<uint8_t> updateList;
};

// The drive list's text, then discovery (Yes to the administrator question) with its trace.
Seen Observe(const std::string& driveSet, const PackageView& package, const fs::path& dir, const std::string& name) {
  Seen seen;
  VirtualClock clock;
  // The list gets its own transport, separate from discovery's, so nothing the list run does to
  // the emulated drives carries into discovery.
  auto forList = Replay(driveSet, package, clock);
  std::ostringstream text;
  RunDriveList(package, *forList, clock, "", false, text);
  seen.listText = text.str();

  auto forDiscovery = Replay(driveSet, package, clock);
  ScriptedWindow window;
  window.answers = {Answer::Yes};
  Session session(package, *forDiscovery, window, clock);
  // The trace is named after the run, so the original and replayed traces can share one folder
  // without overwriting each other.
  const fs::path trace = dir / (name + ".trace");
  session.command.OpenTrace(trace.string());
  DiscoverDrives(session);
  seen.items = window.driveItems;
  // UpdateList is read only up to UpdateCount, so entries past the count take no part in the
  // comparison.
  seen.updateList.assign(session.discovery.UpdateList.begin(),
                         session.discovery.UpdateList.begin() + session.discovery.UpdateCount);
  session.command.ReleaseTransport();
  seen.discoveryTrace = Slurp(trace);
  return seen;
}

TEST(DescribeDrives, SnapshotReplaysTheSameListAndDiscovery) {
  // A fixed folder under the test temporary root, removed and made again so that files from an
  // earlier run cannot be read as this run's.
  const fs::path dir = fs::path(TREVLOMAX_TEST_TMP) / "describe_round_trip";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<uint8_t> record = Package();
  const PackageView package{record.data()};

  VirtualClock clock;
  // This transport is the one the describe command runs against, and it is checked afterward for
  // any command it received.
  auto original = Replay(kDrives, package, clock);
  const fs::path snapshot = dir / "snapshot.json";
  const fs::path snapshotTrace = dir / "snapshot.trace";
  std::ostringstream err;
  // On a result other than 0, the text written to err is printed with the failure.
  ASSERT_EQ(RunDescribeDrives(package, *original, clock, snapshotTrace.string(), snapshot.string(), err), 0)
      << err.str();
  // Read-only: nothing was sent to any drive.
  for (const auto& d : original->Drives()) EXPECT_TRUE(d->Received().empty());
  // Each trace line begins with an address, the CDB in hex and a direction. The loop reads those
  // three words and skips the rest of the line, up to 1 << 20 = 1048576 characters. No line may
  // send data out, and every CDB must begin with 12 (the SCSI INQUIRY opcode) or with one of the
  // two f30f forms.
  std::istringstream lines(Slurp(snapshotTrace));
  std::string address, cdb, direction;
  while (lines >> address >> cdb >> direction) {
    EXPECT_NE(direction, "out") << cdb;
    EXPECT_TRUE(cdb.rfind("12", 0) == 0 || cdb.rfind("f30f00", 0) == 0 || cdb.rfind("f30f02", 0) == 0) << cdb;
    lines.ignore(1 << 20, '\n');
  }

  const std::string replayed = Slurp(snapshot);
  // The original set and the snapshot are each run through the same list and discovery, then
  // compared field by field.
  const Seen before = Observe(kDrives, package, dir, "original");
  const Seen after = Observe(replayed, package, dir, "replayed");
  EXPECT_EQ(after.listText, before.listText);
  EXPECT_EQ(after.discoveryTrace, before.discoveryTrace);
  EXPECT_EQ(after.items, before.items);
  EXPECT_EQ(after.updateList, before.updateList);
  // The cases the set is made of really happened: a page written during discovery, the drive
  // whose INQUIRY fails listed by its place only, accepted drives.
  EXPECT_NE(before.discoveryTrace.find(" f30f0100000007008"), std::string::npos);
  // The set has nine entries, but seven items are expected. Index 4 is the fifth item, the
  // target-4 drive with the failing INQUIRY, so its item must not contain the vendor text.
  ASSERT_EQ(before.items.size(), 7u);
  EXPECT_EQ(before.items[4].find("TREVLO"), std::string::npos) << before.items[4];
  EXPECT_FALSE(before.updateList.empty());

  // The snapshot names the texts it could not give as text in hex.
  const auto j = nlohmann::json::parse(replayed);
  // Target 2 is the third entry. Its vendor bytes include 00 and ff, so the snapshot keeps them in
  // the hex form, and all nine entries survive.
  EXPECT_EQ(j["drives"][2]["vendor"]["hex"], "54 52 00 56 ff 4c 4f 20");
  EXPECT_EQ(j["drives"].size(), 9u);
}

}  // namespace
}  // namespace trevlomax::testing
