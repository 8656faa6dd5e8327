/*
 * Builds the run's message boxes and shows them through the session's window; a question comes
 * back only as whether Yes was pressed.
 */
#include "run/messages.h"

#include "run/texts.h"

namespace trevlomax {

MessageBoxContent InformationBox(const std::string& text, const std::string& caption, Buttons buttons) {
  MessageBoxContent box;
  box.text = text;
  box.hasCaption = true;
  box.caption = caption;
  box.buttons = buttons;
  box.informationIcon = true;
  return box;
}

MessageBoxContent TrevloBox(const std::string& text, Buttons buttons) { return InformationBox(text, texts::kCaption, buttons); }

void ShowPlainMessage(Session& session, const std::string& text) {
  // A box left at its defaults has no caption and no icon, which is the look of the procedure's
  // error boxes.
  MessageBoxContent box;
  box.text = text;
  session.window.ShowMessage(box);
}

void ShowInformation(Session& session, const std::string& text) { session.window.ShowMessage(TrevloBox(text, Buttons::Ok)); }

bool AskYesNo(Session& session, const std::string& text, const std::string& caption, Answer defaultButton) {
  MessageBoxContent box = InformationBox(text, caption, Buttons::YesNo);
  // defaultNo is set only for No, so any other default leaves Enter on Yes.
  box.defaultNo = defaultButton == Answer::No;
  // Any answer other than Yes gives false.
  return session.window.ShowMessage(box) == Answer::Yes;
}

}  // namespace trevlomax
