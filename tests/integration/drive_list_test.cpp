// --list: the drives and what an update would do, with reading commands only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/run_process.h"

namespace trevlomax::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every trace line's DIR field (the third): a listing sends nothing to a drive.
void ExpectNoDataOut(const std::string& trace) {
  std::istringstream lines(trace);
  std::string address, cdb, direction, rest;
  int count = 0;
  // Each pass reads the first three whitespace-separated fields of one trace line (address, CDB,
  // direction) and drops the rest with getline. The loop ends at end of input or at the first line
  // with fewer fields.
  while (lines >> address >> cdb >> direction && std::getline(lines, rest)) {
    ++count;
    EXPECT_NE(direction, "out") << address << " " << cdb;
  }
  // Without this, an empty or missing trace would pass the direction check above without checking
  // anything, so at least one parsed command is required.
  EXPECT_GT(count, 0);
}

// The result of one listing run: the process status and stdout, that stdout parsed as JSON, and
// the command trace the run left.
struct Listed {
  ProcessResult run;
  json listing;
  std::string trace;
};

// Writes the drive set into a fresh folder named list_<name> and runs the listing there. Stderr
// goes to /dev/null so that stdout holds only the JSON document.
Listed List(const std::string& name, const std::string& drives) {
  const fs::path dir = FreshDir("list_" + name);
  std::ofstream(dir / "drives.json") << drives;
  Listed l;
  l.run = RunCommand("cd " + Quote(dir) + " && " TREVLOMAX_BIN
                     " --simulate=drives.json --list --json --trace=trace.txt </dev/null 2>/dev/null");
  // json::parse throws on text that is not JSON. Such output therefore ends the test with an
  // exception instead of a failed expectation.
  l.listing = json::parse(l.run.out);
  l.trace = Slurp(dir / "trace.txt");
  return l;
}

TEST(DriveList, EachDriveWithWhatTheUpdateWouldDoAndNothingWritten) {
  // The carried package: MXA-512 version 1.03, image code 4d b2 58 a7 12 ed.
  const Listed l = List("three", R"({ "drives": [
    { "adapter": 0, "target": 0, "product": "DVD-RW MXA-512", "revision": "1.02", "compat_code": "4db258a712ed" },
    { "adapter": 0, "target": 1, "product": "DVD-RW MXA-512", "revision": "1.03", "compat_code": "4db258a712ed" },
    { "adapter": 1, "target": 0, "product": "DVD-RW ZZZ-100", "revision": "1.02", "vendor_command": false },
    { "adapter": 1, "target": 1, "product": "DVD-RW MXA-512", "revision": "1.04", "compat_code": "10ef20df30cf" } ] })");
  // Four drives, and at least one fits, so this listing ends with 0 rather than the 4 used when
  // nothing would be written.
  EXPECT_EQ(l.run.status, 0);
  EXPECT_EQ(l.listing["schema"], 1);
  EXPECT_EQ(l.listing["package"]["model"], "MXA-512");
  const json& d = l.listing["drives"];
  ASSERT_EQ(d.size(), 4u) << l.run.out;
  // The expected values for one drive, in the order the drive set lists them.
  struct Row {
    const char* address;
    const char* revision;
    bool vendorCommand;
    const char* fits;
    const char* question;
  };
  // Only drives whose model and code match the carried package fit. The third drive lacks the
  // vendor command and the fourth has another code, so both are "no". The second already runs
  // 1.03, so it fits but raises the "same" version question. Addresses are adapter then target,
  // two digits each: "0101" is 1:1.
  const Row rows[] = {{"0000", "1.02", true, "yes", "none"},
                      {"0001", "1.03", true, "yes", "same"},
                      {"0100", "1.02", false, "no", "none"},
                      {"0101", "1.04", true, "no", "none"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(d[i]["address"], rows[i].address);
    EXPECT_EQ(d[i]["revision"], rows[i].revision);
    EXPECT_EQ(d[i]["vendor"], "TREVLO");
    EXPECT_EQ(d[i]["state"], "running");
    EXPECT_EQ(d[i]["vendorCommand"], rows[i].vendorCommand) << i;
    EXPECT_EQ(d[i]["fits"], rows[i].fits) << i << " " << d[i]["why"];
    EXPECT_EQ(d[i]["versionQuestion"], rows[i].question) << i;
  }
  // Emulated drives are named by adapter and target.
  EXPECT_EQ(d[0]["node"], "emulated:0:0");
  ExpectNoDataOut(l.trace);
}

TEST(DriveList, ADriveWithoutACodeIsGivenThePackagesAndItsPageIsNotWrittenByTheList) {
  const Listed l = List("no_code", R"({ "drives": [
    { "adapter": 0, "target": 0, "product": "DVD-RW MXA-512", "revision": "1.02", "compat_code": "000000000000" } ] })");
  EXPECT_EQ(l.run.status, 0);
  EXPECT_EQ(l.listing["drives"][0]["fits"], "yes");
  // The listing reports that an update would first give the drive its code. The trace check below
  // shows that the listing itself sent no data to write it.
  EXPECT_EQ(l.listing["drives"][0]["update"], "give-code-then-update");
  ExpectNoDataOut(l.trace);
}

// A looser check than ExpectNoDataOut: true if " out " appears anywhere in the trace, with no
// parsing of fields.
bool SendsData(const std::string& trace) { return trace.find(" out ") != std::string::npos; }

// The listing against the update itself, on the same drive, the version questions answered Yes:
// the update writes exactly where the listing said it would, and the list's exit says so.
TEST(DriveList, PredictsWhatTheUpdateDoes) {
  // One drive and the action the listing must predict for it. Every action except "skip" means the
  // update would send data.
  struct Case {
    const char* name;
    const char* drive;  // one drive, as a drive set's entry
    const char* action;
  };
  const Case cases[] = {
      {"update", R"("revision": "1.02", "compat_code": "4db258a712ed")", "update"},
      {"same", R"("revision": "1.03", "compat_code": "4db258a712ed")", "ask-same"},
      {"older", R"("revision": "1.04", "compat_code": "4db258a712ed")", "ask-older"},
      {"blank_code", R"("revision": "1.02", "compat_code": "000000000000")", "give-code-then-update"},
      {"other_code", R"("revision": "1.02", "compat_code": "10ef20df30cf")", "skip"},
      // The carried model reads three digits: 2.02 is a later version, not another major one.
      {"three_digits", R"("revision": "2.02", "compat_code": "4db258a712ed")", "ask-older"},
      {"no_vendor_command", R"("revision": "1.02", "vendor_command": false, "vendor_inquiry": false)", "skip"},
      {"boot", R"("revision": "1.02", "state": "boot")", "update"},
  };
  // For each case, the same drive set goes through a listing and then through a real update in a
  // separate folder, and the two are compared.
  for (const Case& c : cases) {
    const std::string drives = std::string(R"({ "drives": [ { "adapter": 0, "target": 0, "product": "DVD-RW MXA-512", )") +
                               c.drive + R"(, "update": { "expect": "carried" } } ] })";
    const Listed l = List(std::string("predict_") + c.name, drives);
    const bool writes = std::string(c.action) != "skip";
    ASSERT_EQ(l.listing["drives"].size(), 1u) << c.name << l.run.out;
    EXPECT_EQ(l.listing["drives"][0]["update"], c.action) << c.name << ": " << l.listing["drives"][0]["why"];
    EXPECT_EQ(l.listing["updateWouldWrite"], writes) << c.name;
    // A listing exits with 4 when no drive would be written and with 0 otherwise.
    EXPECT_EQ(l.run.status, writes ? 0 : 4) << c.name;
    ExpectNoDataOut(l.trace);

    const fs::path dir = FreshDir(std::string("predict_update_") + c.name);
    std::ofstream(dir / "drives.json") << drives;
    // -y, --allow-reinstall and --allow-older answer Yes to the administrator, same-version and
    // older-version questions. With them, "ask-same" and "ask-older" also end in a write.
    // --simulate-fast keeps emulated waits from slowing the test.
    const ProcessResult update =
        RunCommand("cd " + Quote(dir) + " && env -u DISPLAY TREVLOMAX_LOCK_DIR=. TREVLOMAX_LOG_ROOT=. " TREVLOMAX_BIN
                   " --simulate-fast --simulate=drives.json -y --allow-reinstall --allow-older --no-reboot --trace=trace.txt "
                   "--result=result.json /s </dev/null 2>&1");
    // The prediction holds only if the update sent data exactly when the listing said it would.
    EXPECT_EQ(SendsData(Slurp(dir / "trace.txt")), writes) << c.name << update.out;
    // A skipped drive leaves the update with nothing to do, which its record names
    // "no-compatible-drive".
    EXPECT_EQ(json::parse(Slurp(dir / "result.json"))["outcome"], writes ? "updated" : "no-compatible-drive") << c.name;
  }
}

TEST(DriveList, NothingFitsIsADocumentedNonZeroExit) {
  // An empty drive set lists no drives and exits with the same 4 as a set where nothing fits.
  const Listed none = List("none", R"({ "drives": [] })");
  EXPECT_EQ(none.run.status, 4);
  EXPECT_TRUE(none.listing["drives"].empty());
  const Listed boot = List("boot", R"({ "drives": [
    { "adapter": 0, "target": 0, "product": "DVD-RW MXA-512", "revision": "1.02", "state": "boot" },
    { "adapter": 0, "target": 1, "product": "DVD-RW MXA-512", "revision": "1.02", "compat_code": "4db258a712ed" } ] })");
  // The boot-state drive fits and the matching running drive at 0:1 is reported as not fitting.
  // One fitting drive is enough for exit 0.
  EXPECT_EQ(boot.run.status, 0);
  // With a drive in its boot state the update takes only that one.
  EXPECT_EQ(boot.listing["drives"][0]["state"], "boot");
  EXPECT_EQ(boot.listing["drives"][0]["fits"], "yes");
  EXPECT_EQ(boot.listing["drives"][1]["fits"], "no");
  ExpectNoDataOut(boot.trace);
}

}  // namespace
}  // namespace trevlomax::testing
