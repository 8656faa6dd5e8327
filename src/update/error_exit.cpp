// The one shape of the procedure's error exits.
#include "run/messages.h"
#include "update/update_steps.h"

namespace trevlomax::update {

Step EndWithError(Session& session, const std::string& text, int32_t exitCode, bool unlockClose) {
  session.exitCode = exitCode;
  ShowPlainMessage(session, text);
  if (unlockClose) session.window.UnlockCloseButton();
  ShutDownApplication(session);
  return Step::Ended;
}

}  // namespace trevlomax::update
