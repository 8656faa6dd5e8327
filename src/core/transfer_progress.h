#pragma once
// The transfer's own count beside the progress bar: how much of the image has gone to the drive,
// in the unit its family sends it in, and how long the write phase has run. The bar keeps its
// own positions; this count is a separate state that every window shows as a line of text.
#include <cstdint>
#include <string>

namespace trevlomax {

class Feedback;
class System;

enum class TransferUnit { Blocks, Bytes };

struct TransferProgress {
  TransferUnit unit = TransferUnit::Blocks;
  uint64_t done = 0;   // sent so far, the one on its way included
  uint64_t total = 0;  // the whole image; 0: nothing is being sent, the line is empty
  uint64_t elapsedMs = 0;

  bool operator==(const TransferProgress&) const = default;
};

// Between the count and the time in the windows; the console writes plain ASCII instead.
inline constexpr const char* kTransferSeparator = " \xC2\xB7 ";  // U+00B7 MIDDLE DOT

// "Block 100 of 248 · 0:12", "Byte 65536 of 1048576 · 1:05" (minutes:seconds, the minutes not
// capped at 59); empty when total is 0.
std::string TransferText(const TransferProgress& progress, const char* separator = kTransferSeparator);

class TransferState {
 public:
  TransferState(Feedback& shownOn, System& clock) : shownOn_(shownOn), clock_(clock) {}

  const TransferProgress& Get() const { return value_; }
  // The write phase begins: the line is emptied and the time counts from now.
  void Begin();
  // `done` of `total` sent, with the time since Begin. Shown every time, like the bar's steps.
  void Show(TransferUnit unit, uint64_t done, uint64_t total);

 private:
  TransferProgress value_;
  uint64_t startMs_ = 0;
  Feedback& shownOn_;
  System& clock_;
};

}  // namespace trevlomax
