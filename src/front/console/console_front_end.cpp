#include "front/console/console_front_end.h"

#include "front/window_texts.h"

namespace trevlomax {

ConsoleFrontEnd::ConsoleFrontEnd(std::istream& in, std::ostream& out, std::ostream& err, bool linePerChange)
    : in_(in), out_(out), err_(err), linePerChange_(linePerChange) {}

void ConsoleFrontEnd::CreateForm(const FormContext& context) {
  context_ = context;
  window_ = std::make_unique<ConsoleWindow>(in_, out_, title_);
  window_->SetLinePerChange(linePerChange_);
  window_->SetCaption(window_text::kFormCaption);
  window_->SetCloseHandler([this] {
    if (session_) FormClose(*session_);
  });
  session_ = MakeSession(context_, *window_);
  RunDiscovery(*session_, context_);
}

void ConsoleFrontEnd::RunMessageLoop() {
  if (window_->TerminationRequested()) return;
  if (!showMainForm_) {
    RunHiddenUpdate(*session_, state_, context_);
    window_->EndStatusLine();
    return;
  }
  window_->Show();
  while (!window_->TerminationRequested()) {
    if (window_->UpdateOffered()) {
      if (window_->AskForUpdate()) {
        bbFlashClick(*session_, state_, context_);
        continue;
      }
    } else {
      window_->WaitForExit();
    }
    // Exit, or the end of input: the window is closed.
    btnExitClick(*session_);
  }
  window_->EndStatusLine();
  out_.flush();
}

void ConsoleFrontEnd::ShowException(const std::string& title, const std::string& message) {
  out_.flush();
  err_ << "trevlomax: " << title << ": " << message << "\n";
}

}  // namespace trevlomax
