// The transfer's count below the bar, family by family: emptied when the write phase begins, then
// one count per block or pass block as it goes out (in blocks, or in bytes for the WRITE BUFFER
// passes), the final count once more at the end, and the time from the run's clock.
#include <gtest/gtest.h>

#include "support/update_rig.h"

namespace trevlomax::testing {
namespace {

struct CountCase {
  const char* name;
  const char* model;
  uint32_t blockSize;    // 0: the recipe's own
  uint8_t flashOptions;  // family E: bit 1 sends the loader first
  TransferUnit unit;
  uint64_t step;   // what one command adds to the count
  uint64_t total;  // the whole image in that unit
  uint64_t elapsedAtFirst;  // ms since the write phase began when the first block goes out
};

class TransferCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(TransferCount, FollowsTheImageAsItIsSent) {
  const CountCase& c = GetParam();
  PackageRecipe recipe;
  recipe.model = c.model;
  recipe.flashOptions = c.flashOptions;
  if (c.blockSize) {
    recipe.totalLength = 0x1F0000;
    recipe.blockSize = c.blockSize;
  }
  UpdateRig rig(recipe, PlainImage(recipe));
  Session& s = rig.Start();
  rig.Run();
  ASSERT_EQ(s.exitCode, 0);

  const std::vector<TransferProgress>& shown = rig.window.transfers;
  const uint64_t commands = c.total / c.step;
  ASSERT_EQ(shown.size(), 1 + commands + 1);
  EXPECT_EQ(shown.front(), TransferProgress{});  // the line is empty before the first block
  for (uint64_t i = 1; i <= commands; ++i) {
    ASSERT_EQ(shown[i].unit, c.unit) << i;
    ASSERT_EQ(shown[i].done, i * c.step) << i;
    ASSERT_EQ(shown[i].total, c.total) << i;
    ASSERT_EQ(shown[i].elapsedMs, c.elapsedAtFirst) << i;  // no block waits on this drive
  }
  EXPECT_EQ(shown.back().done, c.total);  // left on the line at the end
  EXPECT_EQ(shown.back().total, c.total);
}

INSTANTIATE_TEST_SUITE_P(
    Families, TransferCount,
    ::testing::Values(
        CountCase{"A", "CYG-903", 0x8000, 0x05, TransferUnit::Blocks, 1, 62, 0},
        CountCase{"B", "FQE-418", 0, 0, TransferUnit::Bytes, 0x2000, (32 + 208) * 0x2000, 0},
        CountCase{"C", "GNO-65C", 0, 0, TransferUnit::Bytes, 0x2000, 128 * 0x2000, 0},
        CountCase{"D", "MXA-512", 0, 0, TransferUnit::Bytes, 0x2000, (64 + 184) * 0x2000, 0},
        CountCase{"E", "PRL-330", 0x8000, 0x04, TransferUnit::Blocks, 1, 62, 0},
        // The loader's five seconds belong to the write phase: the main image's time starts there.
        CountCase{"E_AfterTheLoader", "PRL-330", 0x8000, 0x02, TransferUnit::Blocks, 1, 62, 5000}),
    [](const auto& info) { return std::string(info.param.name); });

// Each drive's write phase starts its own count and time: the second drive's line does not go on
// from the first's.
TEST(TransferCountOfTwoDrives, StartsAgainForEachDrive) {
  PackageRecipe recipe;  // MXA-512
  UpdateRig rig(recipe, PlainImage(recipe));
  rig.AddDrive(TestDrive{1, 0});
  rig.AddDrive(TestDrive{1, 1});
  rig.Start({0, 1});
  rig.Run();

  const std::vector<TransferProgress>& shown = rig.window.transfers;
  constexpr uint64_t kTotal = (64 + 184) * 0x2000;
  std::vector<size_t> emptied;
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] == TransferProgress{}) emptied.push_back(i);
  ASSERT_EQ(emptied.size(), 2u);
  ASSERT_LT(emptied[1] + 1, shown.size());
  EXPECT_EQ(shown[emptied[1] - 1].done, kTotal);  // the first drive's count was complete
  EXPECT_EQ(shown[emptied[1] + 1].done, 0x2000u);
  EXPECT_EQ(shown[emptied[1] + 1].elapsedMs, 0u);
}

}  // namespace
}  // namespace trevlomax::testing
