/*
 * Formats the transfer count as a text line and records it with the time since the write phase
 * began, showing it on each change.
 */
#include "core/transfer_progress.h"

#include "core/feedback.h"
#include "core/system.h"

namespace trevlomax {

std::string TransferText(const TransferProgress& progress, const char* separator) {
  if (progress.total == 0) return {};
  const uint64_t seconds = progress.elapsedMs / 1000;
  // For 65000 ms elapsed: 65 seconds gives minutes 1 and seconds 5, padded to "1:05".
  const uint64_t secondsOfMinute = seconds % 60;
  return std::string(progress.unit == TransferUnit::Blocks ? "Block " : "Byte ") + std::to_string(progress.done) +
         " of " + std::to_string(progress.total) + separator + std::to_string(seconds / 60) + ":" +
         (secondsOfMinute < 10 ? "0" : "") + std::to_string(secondsOfMinute);
}

void TransferState::Begin() {
  startMs_ = clock_.NowMs();
  value_ = TransferProgress{};
  shownOn_.ShowTransfer(value_);
}

void TransferState::Show(TransferUnit unit, uint64_t done, uint64_t total) {
  const uint64_t now = clock_.NowMs();
  // A clock reading behind the start gives 0 elapsed instead of wrapping the unsigned subtraction
  // to a huge value.
  value_ = TransferProgress{unit, done, total, now >= startMs_ ? now - startMs_ : 0};
  shownOn_.ShowTransfer(value_);
}

}  // namespace trevlomax
