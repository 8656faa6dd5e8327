// The run's progress bar: the range and position rules a window used to apply itself, and which
// changes reach the window.
#include <gtest/gtest.h>

#include <vector>

#include "core/feedback.h"
#include "core/progress.h"

namespace trevlomax {
namespace {

struct ShownProgress : Feedback {
  std::vector<Progress> shown;
  void SetStatusText(const std::string&) override {}
  void ShowProgress(const Progress& progress) override { shown.push_back(progress); }
  void ShowTransfer(const TransferProgress&) override {}
  Answer ShowMessage(const MessageBoxContent&) override { return Answer::Ok; }
  void ProcessEvents() override {}
};

TEST(ProgressState, KeepsThePositionInsideTheRange) {
  ShownProgress window;
  ProgressState bar{window};
  EXPECT_EQ(bar.Get(), (Progress{.minimum = 0, .maximum = 100, .position = 0, .enabled = true}));
  bar.SetRange(10, 90);  // the position moves up to the new minimum
  EXPECT_EQ(bar.Get().position, 10);
  bar.SetPosition(500);
  EXPECT_EQ(bar.Get().position, 90);
  bar.SetPosition(-3);
  EXPECT_EQ(bar.Get().position, 10);
  bar.SetPosition(90);
  bar.SetRange(0, 50);  // and down to the new maximum
  EXPECT_EQ(bar.Get().position, 50);
  bar.SetRange(20, 5);  // a maximum below the minimum is the minimum
  EXPECT_EQ(bar.Get(), (Progress{.minimum = 20, .maximum = 20, .position = 20, .enabled = true}));
  EXPECT_EQ(window.shown.back(), bar.Get());
}

TEST(ProgressState, ShowsEveryPositionButARangeOrStateOnlyWhenItChanges) {
  ShownProgress window;
  ProgressState bar{window};
  bar.SetRange(0, 100);  // unchanged
  bar.SetEnabled(true);  // unchanged
  EXPECT_TRUE(window.shown.empty());
  bar.SetPosition(0);
  bar.SetPosition(0);  // a step the user sees even when the bar stands still
  bar.SetEnabled(false);
  bar.SetRange(0, 90);
  ASSERT_EQ(window.shown.size(), 4u);
  EXPECT_FALSE(window.shown[2].enabled);
  EXPECT_EQ(window.shown[3].maximum, 90);
}

}  // namespace
}  // namespace trevlomax
