// Discovery and the update procedure together against emulated drives: each family's drive takes
// the package's image, judges it complete and comes back at the package's version.
#include <gtest/gtest.h>

#include "simulator/default_drive.h"
#include "simulator/emulated_transport.h"
#include "simulator/image_layout.h"
#include "core/virtual_clock.h"
#include "discovery/discovery.h"
#include "support/scripted_window.h"
#include "support/test_package.h"
#include "support/decoder_support.h"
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
  PackageRecipe recipe;
  recipe.model = c.model;
  recipe.flashOptions = c.flashOptions;
  const uint8_t code[3] = {0x31, 0x52, 0x73};
  const std::vector<uint8_t> record = MakeRecord(recipe, MakePlainImage(kSlotSize, recipe.identityOffset, code));
  const PackageView package{record.data()};

  VirtualClock clock;
  emulated::DriveDescription drive = emulated::DefaultDrive(package);
  drive.update.unitAttentions = c.unitAttentions;
  drive.update.notReady = c.notReady;
  emulated::EmulatedTransport transport({drive}, clock);
  ScriptedWindow window;
  window.answers = {Answer::Yes, Answer::Yes};  // administrator question, restart question
  Session session(package, transport, window, clock);

  DiscoverDrives(session);
  ASSERT_EQ(session.discovery.UpdateCount, 1);
  RunUpdateProcedure(session);

  const emulated::EmulatedDrive* d = transport.Drive(0x0000);
  ASSERT_NE(d, nullptr);
  EXPECT_GE(d->Received().size(), 62u);  // every family sends at least 62 image blocks here
  EXPECT_EQ(d->Activations(), 1u);
  EXPECT_TRUE(d->LastImageComplete());
  EXPECT_EQ(d->Revision(), "1.03");
  ASSERT_FALSE(window.driveItems.empty());
  EXPECT_EQ(window.driveItems[0].substr(window.driveItems[0].size() - 4), "1.03");
  EXPECT_EQ(window.statusTexts.back(), "Update Successful");
  ASSERT_FALSE(window.boxes.empty());
  EXPECT_EQ(window.boxes.back().caption, "Trevlo ");
  EXPECT_EQ(session.exitCode, 3010);
  EXPECT_TRUE(session.rebootRequested);
  EXPECT_EQ(transport.Releases(), 1);
}

INSTANTIATE_TEST_SUITE_P(Families, UpdateWithEmulatedDrives,
                         ::testing::Values(EmulatedCase{"A", "LAF-266", 0x04, 1, 0},
                                           EmulatedCase{"B", "OCH-430", 0x04, 2, 1},
                                           EmulatedCase{"C", "JOR-661", 0x04, 1, 0},
                                           EmulatedCase{"D", "MXA-512", 0x04, 0, 2},
                                           EmulatedCase{"E", "NUJ-226", 0x05, 3, 0},
                                           EmulatedCase{"E_Loader", "PRL-330", 0x07, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });


// Two drives and a compressed package (family D): each drive is checked against, and sent, the
// member of its own code, wherever that member lies below the package's TotalLength.
TEST(UpdateWithEmulatedDrives, TwoDrivesEachGetTheirOwnMemberAndVersionQuestion) {
  const std::array<uint8_t, 3> first = {0x21, 0x43, 0x65}, second = {0x31, 0x52, 0x73};
  auto member = [](const std::array<uint8_t, 3>& code, const char digits[2], uint8_t literal) {
    MemberRecipe m;
    std::copy(code.begin(), code.end(), m.code);
    m.digits[0] = digits[0];
    m.digits[1] = digits[1];
    m.decodedSize = 0x8000;
    m.coded = SingleLiteralStream(0x8000, literal);  // 0x8080 or 0x4040 words: checksum 0
    return m;
  };
  // A member no drive has, large enough that the first drive's member lies past 0x170000, the
  // length the second pass of family D leaves behind.
  MemberRecipe filler;
  filler.code[0] = 0x77;
  filler.coded.assign(0x170000, 0);
  const std::vector<uint8_t> slot =
      MakeSlot({member(second, "09", 0x80), filler, member(first, "06", 0x40)});
  PackageRecipe recipe;  // MXA-512, TotalLength 0x1F0000
  const std::vector<uint8_t> record = MakeRecord(recipe, slot);
  const PackageView package{record.data()};

  auto drive = [&](uint8_t target, const std::array<uint8_t, 3>& code, const char* before, const char* after) {
    emulated::DriveDescription d = emulated::DefaultDrive(package);
    d.target = target;
    d.revision = before;
    d.vendorInquiry = true;  // the update's identity read uses the vendor form
    for (int i = 0; i < 3; ++i) {
      d.page7[122 + 2 * i] = code[i];
      d.page7[123 + 2 * i] = static_cast<uint8_t>(255 - code[i]);
    }
    d.update.expect = emulated::ExpectationFromPackage(package, d.page7.data() + 122);  // its own member
    d.update.newRevision = after;
    return d;
  };
  VirtualClock clock;
  // Drive 0 runs 0.08 and its member is 06 (older: the question is due); drive 1 runs 0.05 and
  // its member is 09 (newer: no question). Discovery examines drive 1 last.
  emulated::EmulatedTransport transport({drive(0, first, "0.08", "0.06"), drive(1, second, "0.05", "0.09")}, clock);
  ScriptedWindow window;
  window.answers = {Answer::Yes, Answer::Yes, Answer::No};
  Session session(package, transport, window, clock);

  DiscoverDrives(session);
  ASSERT_EQ(session.discovery.UpdateCount, 2);
  RunUpdateProcedure(session);

  EXPECT_EQ(window.BoxTexts(),
            (std::vector<std::string>{
                "User is required to have Administrator rights in order to execute the firmware flash utility "
                "successfully.",
                "The FW is older than previous one. Do you want to continue?",
                "Update Successful.\nPlease re-boot your computer and that all unsaved data should be saved before "
                "rebooting the system."}));
  for (uint16_t address : {0x0000, 0x0001}) {
    const emulated::EmulatedDrive* d = transport.Drive(address);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->LastImageComplete()) << address;
    EXPECT_EQ(d->Activations(), 1u) << address;
  }
  EXPECT_EQ(transport.Drive(0x0000)->Revision(), "0.06");
  EXPECT_EQ(transport.Drive(0x0001)->Revision(), "0.09");
  EXPECT_EQ(session.exitCode, 0);
}


// A drive whose page 7 names a member by its code bytes but holds no valid code: discovery gives
// it the first member's code (bytes 14..19 of the image), and the update then searches, decodes
// and sends that member. The drive must judge the image by the code it holds when it activates it.
TEST(UpdateWithEmulatedDrives, DriveWhosePage7DiscoveryRewroteEndsUpdated) {
  auto member = [](uint8_t c0, uint8_t literal) {
    MemberRecipe m;
    m.code[0] = c0;
    m.digits[0] = '0';
    m.digits[1] = '9';
    m.decodedSize = 0x8000;
    m.coded = SingleLiteralStream(0x8000, literal);  // 0x8080 or 0x4040 words: checksum 0
    return m;
  };
  const std::vector<uint8_t> slot = MakeSlot({member(0x21, 0x80), member(0x31, 0x40)});
  PackageRecipe recipe;  // MXA-512 (family D), TotalLength 0x1F0000
  const std::vector<uint8_t> record = MakeRecord(recipe, slot);
  const PackageView package{record.data()};

  emulated::DriveDescription d = emulated::DefaultDrive(package);
  d.revision = "0.05";
  // The second member's code bytes without their complements: not a valid code.
  const uint8_t described[6] = {0x31, 0x00, 0x22, 0x00, 0x33, 0x00};
  std::copy(std::begin(described), std::end(described), d.page7.begin() + 122);
  d.update.expect = emulated::ExpectationFromPackage(package, d.page7.data() + 122);
  d.update.newRevision = "0.09";

  VirtualClock clock;
  emulated::EmulatedTransport transport({d}, clock);
  ScriptedWindow window;
  window.answers = {Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes};
  Session session(package, transport, window, clock);
  DiscoverDrives(session);
  ASSERT_EQ(session.discovery.UpdateCount, 1);
  const emulated::EmulatedDrive* drive = transport.Drive(0x0000);
  const std::array<uint8_t, 6> first = {0x21, 0xDE, 0x22, 0xDD, 0x33, 0xCC};
  ASSERT_EQ(drive->CompatCode(), first) << "discovery writes the first member's code";

  RunUpdateProcedure(session);

  EXPECT_EQ(drive->Activations(), 1u);
  EXPECT_TRUE(drive->LastImageComplete());
  EXPECT_FALSE(drive->InBootState());
  EXPECT_EQ(drive->Revision(), "0.09");
  EXPECT_EQ(window.statusTexts.back(), "Update Successful");
}

}  // namespace
}  // namespace trevlomax::testing
