// Discovery against emulated drives, the real command layer, the scripted window and the
// virtual clock: window state, UpdateList, flags, and what each drive received.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "core/virtual_clock.h"
#include "discovery/discovery.h"
#include "discovery/discovery_steps.h"
#include "run/session.h"
#include "simulator/emulated_transport.h"
#include "support/scripted_window.h"
#include "support/test_package.h"

namespace trevlomax {
namespace {

using emulated::DriveDescription;
using Cdb = std::array<uint8_t, 12>;

// Default compatibility code given to the plain test image that each Rig builds unless a test
// supplies its own image.
const uint8_t kImageCode[3] = {0x4D, 0x58, 0x12};
const char kNoDevice[] = "You don't have administrator right to process.\n or No device is recognized!";
const char kAdmin[] =
    "User is required to have Administrator rights in order to execute the firmware flash utility successfully.";

// Builds the six-byte on-page form of a code, with each byte followed by its complement;
// Code(0x4D, 0x58, 0x12) gives 4D B2 58 A7 12 ED.
std::array<uint8_t, 6> Code(uint8_t c0, uint8_t c1, uint8_t c2) {
  return {c0, uint8_t(255 - c0), c1, uint8_t(255 - c1), c2, uint8_t(255 - c2)};
}

// A drive at adapter 1 with the vendor command, its code on page 7, revision 1.02.
DriveDescription Drive(uint8_t target, std::array<uint8_t, 6> code = Code(0x4D, 0x58, 0x12)) {
  DriveDescription d;
  d.adapter = 1;
  d.target = target;
  d.vendor = "TREVLO";
  d.product = "DVD-RW MXA-512";
  d.revision = "1.02";
  // The six code bytes go to page 7 at offsets 122 to 127; everything before offset 122 keeps the
  // description's default contents.
  std::copy(code.begin(), code.end(), d.page7.begin() + 122);
  return d;
}

// A drive that knows no vendor command and answers the vendor INQUIRY form with its code.
DriveDescription InquiryDrive(uint8_t target, std::array<uint8_t, 6> code = Code(0x4D, 0x58, 0x12)) {
  // Starts from the normal drive so it has the same identity, revision and page code, then swaps
  // the vendor command for the vendor INQUIRY form.
  DriveDescription d = Drive(target, code);
  d.vendorCommand = false;
  d.vendorInquiry = true;
  return d;
}

// Bytes of a compressed image: members with code and version, no coded data.
std::vector<uint8_t> MemberImage(const std::vector<std::pair<std::array<uint8_t, 3>, std::string>>& members) {
  // Each member adds one 48-byte header, so member n starts at byte 48*n and its code pairs at
  // 48*n + 14.
  std::vector<uint8_t> img;
  for (const auto& [code, version] : members) {
    // Bytes not set below stay zero, which leaves the header without coded data.
    std::vector<uint8_t> h(48, 0);
    const char sig[] = "VXN CYG903 HZ ";
    std::copy(sig, sig + 14, h.begin());
    // Each code byte is followed by its complement, the same pairing Code() uses for drive pages.
    for (int i = 0; i < 3; ++i) {
      h[14 + 2 * i] = code[i];
      h[15 + 2 * i] = static_cast<uint8_t>(255 - code[i]);
    }
    h[40] = 0xA3;  // version marker; digits 3 and 4 bytes after it, complemented
    // Only the first two characters of version are read, so every version string passed in needs
    // at least two.
    h[43] = static_cast<uint8_t>(~version[0]);
    h[44] = static_cast<uint8_t>(~version[1]);
    img.insert(img.end(), h.begin(), h.end());
  }
  return img;
}

// Bundles the whole discovery setup so each test builds one Rig per scenario and inspects the
// window, session and drives afterwards.
struct Rig {
  explicit Rig(std::vector<DriveDescription> drives, testing::PackageRecipe recipe = {},
               std::vector<uint8_t> image = testing::MakePlainImage(0x1F0000, 0xA000, kImageCode))
      : record(testing::MakeRecord(recipe, image)),
        transport(std::move(drives), clock),
        session(PackageView{record.data()}, transport, window, clock) {}

  // The scripted answers are consumed by the window's message boxes; the default single Yes
  // answers the administrator question, so discovery continues past it.
  void Run(std::deque<Answer> answers = {Answer::Yes}) {
    window.answers = std::move(answers);
    DiscoverDrives(session);
  }
  // The transport key puts the adapter set by Drive() (1) in the high byte and the target in the
  // low byte; for example, target 4 is key 0x104.
  emulated::EmulatedDrive& DriveAt(uint8_t target) { return *transport.Drive(static_cast<uint16_t>(0x100 | target)); }
  std::vector<uint8_t> Accepted() const {
    // Only the first UpdateCount entries of UpdateList are meaningful; the tests compare them as
    // drive-list positions.
    return {session.discovery.UpdateList.begin(), session.discovery.UpdateList.begin() + session.discovery.UpdateCount};
  }
  // The opcodes (and vendor sub-commands) a drive received, in order.
  static std::vector<std::string> Sent(const emulated::EmulatedDrive& d) {
    std::vector<std::string> out;
    for (const auto& c : d.Commands()) {
      char buf[32];
      // INQUIRY is shown with CDB byte 4 in decimal and byte 5 in hex, which distinguishes the
      // 36-byte standard form from the 96-byte and vendor forms.
      if (c[0] == 0x12) std::snprintf(buf, sizeof buf, "INQ %d/%02x", c[4], c[5]);
      else if (c[0] == 0xF3) std::snprintf(buf, sizeof buf, "F3 %02x %02x%02x", c[2], c[7], c[8]);
      else std::snprintf(buf, sizeof buf, "%02x", c[0]);
      // Any opcode other than 0x12 and 0xF3 is shown as its bare hex byte.
      out.push_back(buf);
    }
    return out;
  }

  // The members are declared in the order the constructor needs; transport and session are built
  // from record, clock and window, so those must come first.
  std::vector<uint8_t> record;
  VirtualClock clock;
  testing::ScriptedWindow window;
  emulated::EmulatedTransport transport;
  Session session;
};

using Sends = std::vector<std::string>;

// The lower-case package version "b.03" is shown and stored with an upper-case major character; an
// empty drive list still sets up the window.
TEST(Discovery, WindowSetUpComesFromThePackage) {
  testing::PackageRecipe recipe;
  recipe.version = "b.03";
  Rig rig({}, recipe);
  rig.Run();
  EXPECT_EQ(rig.window.caption, " Trevlomax v8.75");
  EXPECT_EQ(rig.window.updateText, "B.03");
  EXPECT_TRUE(rig.window.flashEnabled);
  EXPECT_EQ(rig.session.discovery.PackageMajorChar, 'B');
  EXPECT_EQ(rig.session.discovery.PackageSeparatorChar, '.');
  EXPECT_EQ(rig.session.params.CommandTimeout, 90u);
  EXPECT_EQ(rig.session.packageMode, PackageMode::Plain);
}

// A peripheral type of 0 is dropped before any command is sent, so the only box is the no-device
// notice, with one OK button.
TEST(Discovery, NoDriveHidesTheListAndSaysSo) {
  DriveDescription disk = Drive(0);
  disk.peripheralType = 0;  // a disk is not a CD/DVD device
  Rig rig({disk});
  rig.Run();
  EXPECT_FALSE(rig.window.driveListVisible);
  EXPECT_FALSE(rig.window.controlPanelVisible);
  EXPECT_EQ(rig.window.panelText, "Can't recognize device!");
  ASSERT_EQ(rig.window.boxes.size(), 1u);
  const auto& box = rig.window.boxes[0];
  EXPECT_EQ(box.text, kNoDevice);
  EXPECT_TRUE(box.hasCaption);
  EXPECT_EQ(box.caption, "Trevlo");
  EXPECT_EQ(box.buttons, Buttons::Ok);
  EXPECT_TRUE(box.informationIcon);
  EXPECT_TRUE(rig.DriveAt(0).Commands().empty());
  EXPECT_EQ(rig.session.discovery.UpdateCount, 0);
}

// Each drive is listed with vendor, product and revision separated by two spaces. With no vendor
// command, both the probe and the vendor INQUIRY form are tried before the drive is given up.
TEST(Discovery, DrivesButNonePassesOffersNothing) {
  DriveDescription a = Drive(0), b = Drive(3);
  a.vendorCommand = b.vendorCommand = false;  // no probe, no vendor INQUIRY form
  Rig rig({a, b});
  rig.Run();
  EXPECT_EQ(rig.window.driveItems, (std::vector<std::string>{"TREVLO  DVD-RW MXA-512  1.02", "TREVLO  DVD-RW MXA-512  1.02"}));
  EXPECT_EQ(rig.window.driveSelection, 0);
  EXPECT_FALSE(rig.window.controlPanelVisible);
  EXPECT_EQ(rig.window.panelText, "No compatible device is detected!");
  EXPECT_TRUE(rig.window.boxes.empty());
  EXPECT_EQ(rig.session.command.SelectedDrive, 0);
  EXPECT_EQ(rig.Sent(rig.DriveAt(0)), (Sends{"INQ 36/00", "F3 00 0000", "F3 00 0050", "INQ 96/00", "INQ 96/c0"}));
}

// A boot-state drive's revision is replaced by BOOT in its list text. It is accepted after the
// administrator question without revision or code checks.
TEST(Discovery, BootDriveAloneIsAcceptedWithoutTests) {
  DriveDescription boot = Drive(0);
  boot.bootState = true;
  Rig rig({boot});
  rig.Run();
  EXPECT_EQ(rig.window.driveItems, (std::vector<std::string>{"TREVLO  DVD-RW MXA-512  BOOT"}));
  EXPECT_EQ(rig.window.driveSelection, 0);
  EXPECT_TRUE(rig.window.controlPanelVisible);
  EXPECT_EQ(rig.window.BoxTexts(), (std::vector<std::string>{kAdmin}));
  EXPECT_EQ(rig.Accepted(), (std::vector<uint8_t>{0}));
  EXPECT_TRUE(rig.session.discovery.BootStateFound);
  // List pass and probe pass only: the matching pass sends nothing to it.
  EXPECT_EQ(rig.Sent(rig.DriveAt(0)), (Sends{"INQ 36/00", "F3 00 0000"}));
}

// The boot drive at list position 0 is the only accepted entry even though the normal drive passes
// the probe.
TEST(Discovery, BootDriveBesideANormalDriveIsTheOnlyOneAccepted) {
  DriveDescription boot = Drive(0), normal = Drive(1);
  boot.bootState = true;
  Rig rig({boot, normal});
  rig.Run();
  EXPECT_EQ(rig.window.driveSelection, 1);  // the probe pass overrides the list pass
  EXPECT_EQ(rig.session.command.SelectedDrive, 1);
  EXPECT_EQ(rig.Accepted(), (std::vector<uint8_t>{0}));
  EXPECT_EQ(rig.Sent(rig.DriveAt(1)), (Sends{"INQ 36/00", "F3 00 0000"}));
  EXPECT_FALSE(rig.session.discovery.BootStateMark[1]);
}

// Outcome table: a product marker counts as boot state only for BHT-740 packages, and a BOOT
// revision counts only for MXA-512 packages.
TEST(Discovery, SafeStateCountsOnlyForSafeStateModels) {
  DriveDescription safe = Drive(0);
  safe.product = "DVD-RW BHT-740";
  safe.bootState = true;
  safe.bootMarker = emulated::BootMarker::Product;
  DriveDescription boot = Drive(0);
  boot.bootState = true;  // "BOOT" in the revision

  struct Case {
    DriveDescription drive;
    const char* model;
    bool bootState;
  } cases[] = {{safe, "BHT-740", true}, {boot, "BHT-740", false}, {boot, "WIZ-118", false},
               {safe, "MXA-512", false}, {boot, "MXA-512", true}};
  for (auto& c : cases) {
    testing::PackageRecipe recipe;
    recipe.model = c.model;
    Rig rig({c.drive}, recipe);
    rig.Run();
    EXPECT_EQ(rig.session.discovery.BootStateFound, c.bootState) << c.model;
  }
}

// A passing drive gets a second probe in the matching pass, then its revision INQUIRY, then two
// code reads. The package length is converted after Yes, here to the default image's 0x1F0000.
TEST(Discovery, TwoPassingDrivesOfferTheSecondAndAcceptBoth) {
  Rig rig({Drive(0), Drive(4)});
  rig.Run();
  EXPECT_EQ(rig.window.driveItems.size(), 2u);
  EXPECT_EQ(rig.window.driveSelection, 1);
  EXPECT_EQ(rig.Accepted(), (std::vector<uint8_t>{0, 1}));
  const Sends matching = {"INQ 36/00", "F3 00 0000",                                   // list, probe pass
                          "F3 00 0000", "INQ 96/00", "F3 02 0080", "F3 02 0080"};      // probe, revision, code twice
  EXPECT_EQ(rig.Sent(rig.DriveAt(0)), matching);
  EXPECT_EQ(rig.session.discovery.PackageVersionNumber, 103);
  EXPECT_EQ(rig.session.discovery.DriveMajorChar, '1');
  EXPECT_EQ(rig.session.discovery.DriveSeparatorChar, '.');
  EXPECT_EQ(rig.session.params.TotalLength, 0x1F0000u);
}

// The second drive passes only because the flags set while checking the first are still set when
// it is checked.
TEST(Discovery, InquiryFlagsCarryOverToLaterDrives) {
  DriveDescription first = InquiryDrive(0);
  DriveDescription second = Drive(1);
  second.vendorCommand = false;  // answers the vendor form like the standard one...
  const auto code = Code(0x4D, 0x58, 0x12);
  std::copy(code.begin(), code.end(), second.standardBytes36.begin());  // ...with a valid code
  Rig rig({first, second});
  rig.Run();
  EXPECT_TRUE(rig.session.discovery.VendorInquiryAnswered);
  EXPECT_TRUE(rig.session.discovery.CompatCodeInInquiry);
  EXPECT_EQ(rig.window.driveSelection, 1);
  EXPECT_EQ(rig.Accepted(), (std::vector<uint8_t>{0, 1}));

  // Alone, the second drive fails the probe test: all six bytes are equal.
  Rig alone({second});
  alone.Run();
  EXPECT_EQ(alone.window.panelText, "No compatible device is detected!");
  EXPECT_FALSE(alone.session.discovery.VendorInquiryAnswered);
}

TEST(Discovery, PageWithoutCodeReceivesTheImageCode) {
  DriveDescription d = Drive(0, {0, 0, 0, 0, 0, 0});
  // Fills the bytes before the code slot with a known pattern so the test can show that writing
  // the code leaves them untouched.
  for (int i = 0; i < 122; ++i) d.page7[i] = static_cast<uint8_t>(i * 3 + 1);
  Rig rig({d});
  rig.Run();
  EXPECT_EQ(rig.Accepted(), (std::vector<uint8_t>{0}));
  const auto& page = rig.DriveAt(0).Page7();
  for (int i = 0; i < 122; ++i) ASSERT_EQ(page[i], static_cast<uint8_t>(i * 3 + 1)) << i;
  const auto code = Code(0x4D, 0x58, 0x12);
  EXPECT_TRUE(std::equal(code.begin(), code.end(), page.begin() + 122));
  // Subcommand 01 is the page write that puts the image code in place of the zero code.
  EXPECT_EQ(rig.Sent(rig.DriveAt(0)).back(), "F3 01 0080");
  EXPECT_FALSE(rig.session.discovery.WriteCompatCode);
}

TEST(Discovery, InquiryDriveWithoutValidCodeIsAcceptedForACodeWrite) {
  // The pairs are not complements (255 - 0x10 is 0xEF, not 0x10), so this page holds no valid
  // code.
  DriveDescription bad = Drive(1, {0x10, 0x10, 0x20, 0x20, 0x30, 0x30});  // not a valid code
  Rig rig({InquiryDrive(0), bad});
  rig.Run();
  EXPECT_EQ(rig.Accepted(), (std::vector<uint8_t>{0, 1}));
  EXPECT_TRUE(rig.session.discovery.WriteCompatCode);
  for (const auto& r : rig.DriveAt(1).Received()) EXPECT_NE(r.opcode, 0xF3) << "nothing is written in discovery";
  // This drive is checked through the INQUIRY vendor form twice; no F3 page read or write is sent.
  EXPECT_EQ(rig.Sent(rig.DriveAt(1)),
            (Sends{"INQ 36/00", "F3 00 0000", "F3 00 0000", "INQ 96/00", "INQ 96/c0", "INQ 96/c0"}));
}

// The page code is valid but ends in 0x13 where the image has 0x12. The drive is still offered and
// the question asked, but it is not accepted and receives no writes.
TEST(Discovery, ValidCodesThatDifferKeepTheDriveOut) {
  Rig rig({Drive(0, Code(0x4D, 0x58, 0x13))});
  rig.Run();
  EXPECT_TRUE(rig.window.controlPanelVisible);  // offered, asked, then not accepted
  EXPECT_EQ(rig.session.discovery.UpdateCount, 0);
  EXPECT_TRUE(rig.DriveAt(0).Received().empty());
}

// The same version bytes give different numbers per model. The cast in the NUJ-226 row means 999
// is returned wrapped to a byte, 999 - 3*256 = 231.
TEST(Discovery, PackageVersionNumbers) {
  const uint8_t v103[] = {'1', '.', '0', '3'}, v300[] = {'3', '.', '0', '0'}, v999[] = {'9', '.', '9', '9'};
  EXPECT_EQ(PlainPackageVersionNumber("MXA-512", v103), 103);
  EXPECT_EQ(PlainPackageVersionNumber("FQE-418", v103), 3);
  EXPECT_EQ(PlainPackageVersionNumber("PRL-330", v300), 44);
  EXPECT_EQ(PlainPackageVersionNumber("NUJ-226", v999), static_cast<uint8_t>(999));
  EXPECT_EQ(PlainPackageVersionNumber("CYG-903", v999), 99);
}

// With the FQE-418 rule, the drive whose major digit 2 differs from the package's is skipped right
// after its revision is read.
TEST(Discovery, TwoDigitModelSkipsADriveOfAnotherMajorVersion) {
  testing::PackageRecipe recipe;
  recipe.model = "FQE-418";
  DriveDescription other = Drive(0), same = Drive(1);
  other.revision = "2.01";
  same.revision = "1.01";
  Rig rig({other, same}, recipe);
  rig.Run();
  EXPECT_EQ(rig.Accepted(), (std::vector<uint8_t>{1}));
  EXPECT_EQ(rig.session.discovery.PackageVersionNumber, 3);
  // The skipped drive got no code test after its revision.
  EXPECT_EQ(rig.Sent(rig.DriveAt(0)).back(), "INQ 96/00");
}

// Three members with different codes; only the second matches the drive, so its version characters
// "34" become the package version.
TEST(Discovery, CompressedPackagePicksTheMemberOfTheDrivesCode) {
  auto image = MemberImage({{{0x11, 0x22, 0x33}, "12"}, {{0x4D, 0x58, 0x12}, "34"}, {{0x55, 0x66, 0x77}, "56"}});
  testing::PackageRecipe recipe;
  recipe.totalLength = static_cast<uint32_t>(image.size());
  Rig rig({Drive(0)}, recipe, image);
  rig.Run();
  EXPECT_EQ(rig.session.packageMode, PackageMode::Compressed);
  EXPECT_EQ(rig.Accepted(), (std::vector<uint8_t>{0}));
  EXPECT_EQ(rig.session.discovery.PackageVersionNumber, 34);
  // The second member's code pairs start 48 bytes past the first member, plus the 14-byte
  // signature: 62.
  EXPECT_EQ(rig.session.decoder.MemberCodePos, 48u + 14u);

  // A drive without a code finds no member of its own: the run ends there.
  Rig empty({Drive(0, {0, 0, 0, 0, 0, 0})}, recipe, image);
  empty.Run();
  EXPECT_EQ(empty.window.terminationRequested, true);  // no member has code 00 00 00
  EXPECT_EQ(empty.session.discovery.UpdateCount, 0);
}

// Neither drive's code matches the single member, so the run is ended as a failure after the
// administrator box rather than with a box of its own.
TEST(Discovery, CompressedPackageWithoutAMemberShutsDownAsAFailure) {
  auto image = MemberImage({{{0x11, 0x22, 0x33}, "12"}});
  testing::PackageRecipe recipe;
  recipe.totalLength = static_cast<uint32_t>(image.size());
  Rig rig({Drive(0), Drive(1)}, recipe, image);
  std::ostringstream err;
  rig.session.errorStream = &err;
  rig.Run();
  EXPECT_TRUE(rig.window.terminationRequested);
  // No box, but a failure: exit code 1 and one line on stderr that says why.
  EXPECT_EQ(rig.session.exitCode, 1);
  EXPECT_EQ(err.str(),
            "trevlomax: the compressed firmware package holds no member for the drive's code 4D 58 12; "
            "nothing was written\n");
  EXPECT_FALSE(rig.session.command.TransportLoaded());
  EXPECT_EQ(rig.window.BoxTexts(), (std::vector<std::string>{kAdmin}));
  EXPECT_EQ(rig.session.discovery.UpdateCount, 0);
  // The second drive saw only the list INQUIRY and the probe before the shutdown.
  EXPECT_TRUE(rig.DriveAt(1).Commands().size() == 2u) << "nothing more is sent after the shut-down";
}

// Answering No ends the run before the command layer loads anything and before the matching pass
// sends anything.
TEST(Discovery, AdministratorNoSendsNothingFurther) {
  Rig rig({Drive(0)});
  rig.Run({Answer::No});
  ASSERT_EQ(rig.window.boxes.size(), 1u);
  EXPECT_EQ(rig.window.boxes[0].caption, "Trevlo");
  EXPECT_EQ(rig.window.boxes[0].buttons, Buttons::YesNo);
  EXPECT_TRUE(rig.window.boxes[0].informationIcon);
  EXPECT_TRUE(rig.window.terminationRequested);
  EXPECT_FALSE(rig.session.command.TransportLoaded());
  EXPECT_EQ(rig.Sent(rig.DriveAt(0)), (Sends{"INQ 36/00", "F3 00 0000"}));
  EXPECT_EQ(rig.session.params.TotalLength, 0u);  // converted only on Yes
}

TEST(Discovery, ADriveThatDoesNotAnswerKeepsItsListPosition) {
  DriveDescription mute = Drive(0);
  // The first INQUIRY fails with sense key 2, ASC 04, ASCQ 01, so the drive cannot be named in the
  // list pass.
  emulated::Fault f;
  f.type = emulated::Fault::Type::Fail;
  f.kind.opcode = 0x12;
  f.nth = 1;
  f.sense = emulated::Sense{2, 0x04, 0x01};
  mute.faults.push_back(f);
  Rig rig({mute, Drive(2)});
  rig.Run();
  // The silent drive keeps list position 0 with a placeholder entry, so the answering drive stays
  // at position 1.
  EXPECT_EQ(rig.window.driveItems,
            (std::vector<std::string>{"(no answer from adapter 1, target 0)", "TREVLO  DVD-RW MXA-512  1.02"}));
  EXPECT_EQ(rig.window.driveSelection, 1);
  EXPECT_EQ(rig.Accepted(), (std::vector<uint8_t>{0, 1}));
}

}  // namespace
}  // namespace trevlomax
