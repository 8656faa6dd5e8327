// Message boxes and the one shape of the procedure's error exits.
#include "update/update_steps.h"
#include "update/update_texts.h"

namespace trevlomax::update {

// Sets only the text, leaving every other MessageBoxSpec field at its default, and ignores the
// window's answer.
void ShowPlainMessage(Session& session, const std::string& text) {
  MessageBoxSpec box;
  box.text = text;
  session.window.ShowMessage(box);
}

void ShowInformation(Session& session, const std::string& text) {
  MessageBoxSpec box;
  box.text = text;
  box.hasCaption = true;
  box.caption = texts::kCaption;
  box.informationIcon = true;
  session.window.ShowMessage(box);
}

// Returns true only on Yes; a defaultButton of No marks No as the default, any other value leaves
// defaultNo false.
bool AskYesNo(Session& session, const std::string& text, const std::string& caption, Answer defaultButton) {
  MessageBoxSpec box;
  box.defaultNo = defaultButton == Answer::No;
  box.text = text;
  box.hasCaption = true;
  box.caption = caption;
  box.buttons = Buttons::YesNo;
  box.informationIcon = true;
  return session.window.ShowMessage(box) == Answer::Yes;
}

// Records the exit code, shows the text, restores the close box only when asked, shuts down and
// returns Ended for callers to pass up.
Step EndWithError(Session& session, const std::string& text, int32_t exitCode, bool unlockClose) {
  session.exitCode = exitCode;
  ShowPlainMessage(session, text);
  if (unlockClose) session.window.UnlockCloseButton();
  ShutDownApplication(session);
  return Step::Ended;
}

}  // namespace trevlomax::update
