// Why no drive could be reached on Windows: a cause only when no device path opens, and the
// right one for a run without the administrators' rights.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/spti/spti_access.h"
#include "command/spti/spti_decisions.h"
#include "support/fake_spti_device.h"

namespace trevlomax {
namespace {

using testing::FakeSptiOps;
using testing::FakeSptiSystem;

// The expected causes, compared as whole strings.
const std::string kAdminCause = "the drives can be opened only by a program run as administrator";
const std::string kNoneOpened = "no CD/DVD drive (\\\\.\\CdRom0 and on) could be opened";

struct CauseCase {
  const char* name;
  std::vector<uint32_t> openErrors;  // \\.\CdRom0, 1, ... as the system answers (0: it opens)
  bool elevated;
  std::string cause;
};

class SptiCause : public ::testing::TestWithParam<CauseCase> {};

// Each openErrors entry sets up \\.\CdRom<i>; the cause must be empty as soon as any one of them
// opens, whatever the other entries or the elevation.
TEST_P(SptiCause, OnlyWhenNoDriveOpens) {
  const CauseCase& c = GetParam();
  FakeSptiSystem system;
  for (size_t i = 0; i < c.openErrors.size(); ++i) {
    FakeSptiSystem::DeviceSetup setup;
    setup.openError = c.openErrors[i];
    system.devices["\\\\.\\CdRom" + std::to_string(i)] = setup;
  }
  FakeSptiOps ops(system);
  // Facts are gathered over the default CdRom paths, using the row's elevation.
  const SptiAccessFacts facts = GatherSptiAccessFacts(ops, spti::DevicePaths(nullptr), c.elevated);
  EXPECT_EQ(SptiAccessCause(facts), c.cause);
  // Every handle opened to look is closed again.
  EXPECT_EQ(system.closed.size(), system.opened.size());
  // Gathering the facts only opens and closes handles: no pass-through or other device call is
  // made.
  EXPECT_TRUE(system.passThroughs.empty() && system.calls.empty());
}

// When nothing opens without elevation, the cause points to administrator rights; when elevated,
// it only says no drive opened, even if every open was refused.
INSTANTIATE_TEST_SUITE_P(
    Table, SptiCause,
    ::testing::Values(
        CauseCase{"OneDriveOpensElevated", {0}, true, ""},
        CauseCase{"OneDriveOpensNotElevated", {0}, false, ""},
        CauseCase{"SecondDriveOpens", {win32::kAccessDenied, 0}, true, ""},
        CauseCase{"FirstInUseOthersOpen", {win32::kSharingViolation, 0, 0}, true, ""},
        CauseCase{"NoDeviceElevated", {}, true, kNoneOpened},
        CauseCase{"NoDeviceNotElevated", {}, false, kAdminCause},
        CauseCase{"AccessDeniedNotElevated", {win32::kAccessDenied, win32::kAccessDenied}, false, kAdminCause},
        CauseCase{"NoneOpensElevated", {win32::kSharingViolation, win32::kAccessDenied}, true, kNoneOpened}),
    [](const auto& info) { return std::string(info.param.name); });

// With explicit paths, the cause lists them comma-separated in place of the CdRom0-and-on wording.
TEST(SptiCauseText, NamesTheOverridePaths) {
  SptiAccessFacts one;
  one.elevated = true;
  one.paths = {"\\\\?\\unix\\dev\\sg0"};
  EXPECT_EQ(SptiAccessCause(one), "no CD/DVD drive (\\\\?\\unix\\dev\\sg0) could be opened");
  SptiAccessFacts two = one;
  two.paths.push_back("\\\\.\\E:");
  EXPECT_EQ(SptiAccessCause(two), "no CD/DVD drive (\\\\?\\unix\\dev\\sg0, \\\\.\\E:) could be opened");
}

}  // namespace
}  // namespace trevlomax
