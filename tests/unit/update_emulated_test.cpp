// Discovery and the update procedure together against emulated drives: each family's drive takes
// the package's image, judges it complete and comes back at the package's version.
#include <gtest/gtest.h>

#include "command/emulated/default_drive.h"
#include "command/emulated/emulated_transport.h"
#include "core/virtual_clock.h"
#include "discovery/discovery.h"
#include "support/scripted_window.h"
#include "support/test_package.h"
#include "update/update.h"

namespace trevlomax::testing {
namespace {

struct EmulatedCase {
  const char* name;
  const char* model;
  uint8_t flashOptions;
  uint32_t unitAttentions;
  uint32_t notReady;
};

class UpdateWithEmulatedDrives : public ::testing::TestWithParam<EmulatedCase> {};

TEST_P(UpdateWithEmulatedDrives, DriveTakesTheWholeImageAndComesBackAtThePackageVersion) {
  const EmulatedCase& c = GetParam();
  PackageSpec spec;
  spec.model = c.model;
  spec.flashOptions = c.flashOptions;
  // The code bytes are placed in the image at identityOffset. DefaultDrive builds the emulated
  // drive from the same package, so discovery can accept it.
  const uint8_t code[3] = {0x31, 0x52, 0x73};
  const std::vector<uint8_t> record = MakeRecord(spec, MakePlainImage(kSlotSize, spec.identityOffset, code));
  const PackageView package{record.data()};

  VirtualClock clock;
  emulated::DriveDescription drive = emulated::DefaultDrive(package);
  // Each row sets how many unit-attention and not-ready answers the emulated drive gives, so the
  // readiness wait is exercised for each family.
  drive.update.unitAttentions = c.unitAttentions;
  drive.update.notReady = c.notReady;
  emulated::EmulatedTransport transport({drive}, clock);
  ScriptedWindow window;
  window.answers = {Answer::Yes, Answer::Yes};  // administrator question, restart question
  Session session(package, transport, window, clock);

  DiscoverDrives(session);
  // Discovery must accept this one drive before the procedure runs.
  ASSERT_EQ(session.discovery.UpdateCount, 1);
  RunUpdateProcedure(session);

  const emulated::EmulatedDrive* d = transport.Drive(0x0000);
  ASSERT_NE(d, nullptr);
  EXPECT_GE(d->Received().size(), 62u);  // every family sends at least 62 image blocks here
  EXPECT_EQ(d->Activations(), 1u);
  // The drive is activated once, with an image it judges complete, and reads back the package's
  // version 1.03.
  EXPECT_TRUE(d->LastImageComplete());
  EXPECT_EQ(d->Revision(), "1.03");
  ASSERT_FALSE(window.driveItems.empty());
  // The last four characters of the list entry hold the revision read after the update.
  EXPECT_EQ(window.driveItems[0].substr(window.driveItems[0].size() - 4), "1.03");
  EXPECT_EQ(window.statusTexts.back(), "Update Successful");
  ASSERT_FALSE(window.boxes.empty());
  EXPECT_EQ(window.boxes.back().caption, "Trevlo ");
  // Exit code 3010, one reboot request and one release follow the Yes to the restart question.
  EXPECT_EQ(session.ExitCode, 3010);
  EXPECT_EQ(clock.rebootRequests, 1);
  EXPECT_EQ(transport.Releases(), 1);
}

// Since bit 1 of flashOptions makes family E send the loader first, only the E_Loader row (0x07)
// has it set.
INSTANTIATE_TEST_SUITE_P(Families, UpdateWithEmulatedDrives,
                         ::testing::Values(EmulatedCase{"A", "LAF-266", 0x04, 1, 0},
                                           EmulatedCase{"B", "OCH-430", 0x04, 2, 1},
                                           EmulatedCase{"C", "JOR-661", 0x04, 1, 0},
                                           EmulatedCase{"D", "MXA-512", 0x04, 0, 2},
                                           EmulatedCase{"E", "NUJ-226", 0x05, 3, 0},
                                           EmulatedCase{"E_Loader", "PRL-330", 0x07, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevlomax::testing
