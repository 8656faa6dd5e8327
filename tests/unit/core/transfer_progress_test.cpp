// The transfer's count as the windows write it, and its time taken from the run's clock.
#include <gtest/gtest.h>

#include <vector>

#include "core/feedback.h"
#include "core/transfer_progress.h"
#include "core/virtual_clock.h"

namespace trevlomax {
namespace {

// One row: the progress to render, the separator between count and time, and the expected text.
struct TextCase {
  TransferProgress progress;
  const char* separator;
  const char* text;
};

// Milliseconds become minutes:seconds cut to whole seconds: 999 gives 0:00 and 59999 gives 0:59.
// Minutes do not wrap, so 3723000 gives 62:03. The separator is inserted as given, and a total of
// 0 gives empty text.
TEST(TransferText, CountThenMinutesAndSeconds) {
  const TextCase cases[] = {
      {{TransferUnit::Blocks, 100, 248, 12000}, kTransferSeparator, "Block 100 of 248 \xC2\xB7 0:12"},
      {{TransferUnit::Bytes, 65536, 1048576, 65000}, kTransferSeparator, "Byte 65536 of 1048576 \xC2\xB7 1:05"},
      {{TransferUnit::Blocks, 1, 62, 999}, kTransferSeparator, "Block 1 of 62 \xC2\xB7 0:00"},  // whole seconds
      {{TransferUnit::Blocks, 62, 62, 59999}, kTransferSeparator, "Block 62 of 62 \xC2\xB7 0:59"},
      {{TransferUnit::Blocks, 62, 62, 600000}, kTransferSeparator, "Block 62 of 62 \xC2\xB7 10:00"},
      {{TransferUnit::Bytes, 8192, 8192, 3723000}, kTransferSeparator, "Byte 8192 of 8192 \xC2\xB7 62:03"},
      {{TransferUnit::Blocks, 3, 248, 9000}, ", ", "Block 3 of 248, 0:09"},
      {{TransferUnit::Blocks, 0, 0, 5000}, kTransferSeparator, ""},  // nothing is being sent
  };
  for (const TextCase& c : cases) EXPECT_EQ(TransferText(c.progress, c.separator), c.text);
}

// Records each transfer shown, so the test can check that every call reached the window.
struct ShownTransfers : Feedback {
  std::vector<TransferProgress> shown;
  void SetStatusText(const std::string&) override {}
  void ShowProgress(const Progress&) override {}
  void ShowTransfer(const TransferProgress& transfer) override { shown.push_back(transfer); }
  Answer ShowMessage(const MessageBoxContent&) override { return Answer::Ok; }
  void ProcessEvents() override {}
};

// Time counts from the clock's start until Begin, so the first Show reports 4000 ms. Begin shows
// an empty transfer and restarts the count, so 12000 ms later the count reads 12000.
TEST(TransferState, TimesFromTheBeginningOnTheRunsClock) {
  ShownTransfers window;
  VirtualClock clock;
  TransferState transfer{window, clock};
  clock.SleepMs(4000);  // before the write phase: not counted
  transfer.Show(TransferUnit::Blocks, 9, 10);
  transfer.Begin();
  clock.SleepMs(12000);
  transfer.Show(TransferUnit::Blocks, 100, 248);
  transfer.Show(TransferUnit::Blocks, 100, 248);  // shown again, as each step is
  const std::vector<TransferProgress> expected = {{TransferUnit::Blocks, 9, 10, 4000},
                                                  {},
                                                  {TransferUnit::Blocks, 100, 248, 12000},
                                                  {TransferUnit::Blocks, 100, 248, 12000}};
  EXPECT_EQ(window.shown, expected);
  EXPECT_EQ(transfer.Get(), expected.back());
}

}  // namespace
}  // namespace trevlomax
