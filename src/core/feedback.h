#pragma once
// What the command layer and the transfer show while a command runs: the status text, the
// progress bar, the transfer's count, the time-out box, and the window's pending events between
// its waits. The Window port extends it.
#include <string>

#include "core/message_box.h"
#include "core/progress.h"
#include "core/transfer_progress.h"

namespace trevlomax {

class Feedback {
 public:
  virtual ~Feedback() = default;

  virtual void SetStatusText(const std::string& text) = 0;  // StatusBar1
  virtual void ShowProgress(const Progress& progress) = 0;  // ProgressBar1
  // The line below the bar (lblTransfer); an empty progress (total 0) empties it.
  virtual void ShowTransfer(const TransferProgress& transfer) = 0;
  virtual Answer ShowMessage(const MessageBoxContent& box) = 0;
  virtual void ProcessEvents() = 0;
};

}  // namespace trevlomax
