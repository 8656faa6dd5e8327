/*
 * Runs the form on a terminal. CreateForm builds the controller and the console window and routes
 * closing to FormClose. RunMessageLoop then either runs the update hidden, or keeps offering the
 * update until termination is requested.
 */
#include "front/console/console_front_end.h"

#include "front/window_texts.h"

namespace trevlomax {

ConsoleFrontEnd::ConsoleFrontEnd(std::istream& in, std::ostream& out, std::ostream& err, bool linePerChange)
    : in_(in), out_(out), err_(err), linePerChange_(linePerChange) {}

void ConsoleFrontEnd::CreateForm(const FormContext& context) {
  controller_ = std::make_unique<FormController>(context);
  window_ = std::make_unique<ConsoleWindow>(in_, out_, title_);
  window_->SetLinePerChange(linePerChange_);
  // The guard gets the error stream and a callback that ends the window's open status line.
  errGuard_ = std::make_unique<StatusLineGuard>(err_, [this] { window_->EndStatusLine(); });
  window_->SetCaption(window_text::kFormCaption);
  window_->SetCloseHandler([this] {
    // FormClose runs only once the controller holds a session.
    if (controller_->HasSession()) controller_->FormClose();
  });
  controller_->Start(*window_);
}

void ConsoleFrontEnd::RunMessageLoop() {
  if (window_->TerminationRequested()) return;
  if (!showMainForm_) {
    controller_->RunHiddenUpdate();
    window_->EndStatusLine();
    return;
  }
  window_->Show();
  while (!window_->TerminationRequested()) {
    if (window_->UpdateOffered()) {
      if (window_->AskForUpdate()) {
        controller_->bbFlashClick();
        // After a flash, the loop checks termination and the offer again before acting.
        continue;
      }
    } else {
      window_->WaitForExit();
    }
    // Exit, or the end of input: the window is closed.
    controller_->btnExitClick();
  }
  window_->EndStatusLine();
  out_.flush();
}

void ConsoleFrontEnd::ShowException(const std::string& title, const std::string& message) {
  // Pending output is flushed first, so the error line appears after it.
  out_.flush();
  err_ << "trevlomax: " << title << ": " << message << "\n";
}

}  // namespace trevlomax
