#pragma once
// The message boxes of discovery and the update procedure.
#include <string>

#include "core/window.h"
#include "run/session.h"

namespace trevlomax {

// The information box: `caption`, information icon, `buttons`.
MessageBoxContent InformationBox(const std::string& text, const std::string& caption, Buttons buttons);
// The information box with the caption "Trevlo".
MessageBoxContent TrevloBox(const std::string& text, Buttons buttons);

// OK, no caption, no icon (the procedure's error boxes).
void ShowPlainMessage(Session& session, const std::string& text);
// Caption "Trevlo", information icon.
void ShowInformation(Session& session, const std::string& text);
// `defaultButton`: the button Enter presses (Yes unless a question says otherwise).
bool AskYesNo(Session& session, const std::string& text, const std::string& caption,
              Answer defaultButton = Answer::Yes);

}  // namespace trevlomax
