// The run record: how a run is classified, the journal's summary line, and the recording layers
// that fill the record on the way to the real transport and window.
#include <gtest/gtest.h>

#include <thread>

#include "report/journal.h"
#include "report/run_record.h"
#include "report/run_recorder.h"
#include "support/scripted_transport.h"
#include "support/scripted_window.h"

namespace trevlomax::testing {
namespace {

TEST(JournalSummary, OutcomeExitCodeAndEachDriveWithItsVersions) {
  RunRecord record;
  DriveRecord updated{0x0100, "/dev/sg1", "TREVLO", "DVD-RW MXA-512", "1.02", "1.03", true};
  DriveRecord untouched{0x0101, "", "TREVLO", "DVD-RW MXA-512", "1.03", "1.03", false};
  record.drives = {updated, untouched};
  EXPECT_EQ(JournalSummary(Outcome::Updated, 3010, record),
            "outcome updated, exit code 3010; drive 0100 (/dev/sg1) TREVLO DVD-RW MXA-512 1.02 -> 1.03 updated; "
            "drive 0101 TREVLO DVD-RW MXA-512 1.03");
  EXPECT_EQ(JournalSummary(Outcome::NoDrive, 0, RunRecord{}), "outcome no-drive, exit code 0");
}

TEST(ClassifyRun, TheFirstRuleThatAppliesDecides) {
  DriveRecord updated;
  updated.updated = true;
  DriveRecord seen;
  struct Case {
    const char* name;
    RunRecord record;
    int32_t exitCode;
    RunEnding ending;
    Outcome expected;
  };
  auto with = [](std::vector<DriveRecord> drives) {
    RunRecord r;
    r.drives = std::move(drives);
    return r;
  };
  const RunRecord none;
  const RunRecord oneSeen = with({seen});
  const RunRecord oneUpdated = with({updated});
  RunRecord admin = with({seen});
  admin.adminDeclined = true;
  RunRecord version = with({seen});
  version.versionDeclined = true;
  RunRecord noCompatible = with({seen});
  noCompatible.noCompatibleDrive = true;
  const RunRecord updatedThenFailed = with({updated, seen});
  RunEnding busy;
  busy.busy = true;
  RunEnding thrown;
  thrown.exception = true;
  const Case cases[] = {
      {"busy", none, 0, busy, Outcome::Busy},
      {"exception", oneUpdated, 0, thrown, Outcome::Error},
      {"updated", oneUpdated, 0, {}, Outcome::Updated},
      {"updated and restart", oneUpdated, 3010, {}, Outcome::Updated},
      {"second drive failed", updatedThenFailed, 5, {}, Outcome::Error},
      {"failed", oneSeen, 999, {}, Outcome::Error},
      {"no drive, silent", none, 1, {}, Outcome::NoDrive},
      {"no compatible, silent", noCompatible, 1, {}, Outcome::NoCompatibleDrive},
      {"no compatible, window", noCompatible, 0, {}, Outcome::NoCompatibleDrive},
      {"version declined", version, 0, {}, Outcome::UpToDateDeclined},
      {"admin declined", admin, 0, {}, Outcome::Declined},
      {"exit without update", oneSeen, 0, {}, Outcome::Declined},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyRun(c.record, c.exitCode, c.ending), c.expected) << c.name;
}

// The recording layers sit between the procedure and the drive: the exclusive claim and the
// write-phase notice must reach what they wrap, or a held drive would be written and the person
// never told the update cannot be interrupted.
TEST(RecordingLayers, TheWritePhaseReachesTheRealTransportAndWindow) {
  class HeldTransport : public ScriptedTransport {
   public:
    DriveClaim ClaimForUpdate(uint16_t, std::string& detail) override {
      detail = "held elsewhere";
      return DriveClaim::HeldByOther;
    }
  };
  HeldTransport transport;
  ScriptedWindow window;
  SharedRunRecord record;
  RecordingTransport recordingTransport(transport, record, nullptr);
  RecordingWindow recordingWindow(window, record, recordingTransport, PreAnswers{}, {}, nullptr);

  std::string detail;
  EXPECT_EQ(static_cast<Transport&>(recordingTransport).ClaimForUpdate(0x0100, detail), DriveClaim::HeldByOther);
  EXPECT_EQ(detail, "held elsewhere");
  static_cast<Window&>(recordingWindow).WritePhaseStarted();
  EXPECT_EQ(window.writePhaseAnnouncements, 1);
}

// A signal's watcher writes the record while the run's thread may still be filling it: every
// drive seen grows the list under it. Without the lock the copy reads a list being moved (the
// address sanitizer build reports it).
TEST(RecordingLayers, TheRecordCanBeCopiedWhileDrivesAreAdded) {
  class GrowingTransport : public ScriptedTransport {
   public:
    std::vector<DeviceId> Enumerate() override {
      ++calls_;
      return {DeviceId{static_cast<uint8_t>(calls_ >> 8), 0, static_cast<uint8_t>(calls_ & 0xFF), 0, 5}};
    }

   private:
    int calls_ = 0;
  };
  GrowingTransport transport;
  SharedRunRecord record;
  RecordingTransport recordingTransport(transport, record, nullptr);
  constexpr int kDrives = 3000;
  std::thread run([&] {
    for (int i = 0; i < kDrives; ++i) static_cast<Transport&>(recordingTransport).Enumerate();
  });
  size_t seen = 0;
  bool ordered = true;
  while (seen < kDrives) {
    const RunRecord copy = record.Copy();
    for (size_t i = 1; i < copy.drives.size(); ++i)
      ordered = ordered && copy.drives[i - 1].address < copy.drives[i].address;
    seen = copy.drives.size();
  }
  run.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(record.Copy().drives.size(), static_cast<size_t>(kDrives));
}

}  // namespace
}  // namespace trevlomax::testing
