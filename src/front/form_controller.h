#pragma once
// The main window's handlers, shared by the Qt form and the console front-end.
#include <cstdint>
#include <memory>

#include "front/front_end.h"
#include "run/session.h"

namespace trevlomax {

// Clicks on eUpdate that enable bbFlash outside an update.
inline constexpr uint8_t kUnlockClicks = 5;

struct FormState {
  uint8_t overrideClicks = 0;       // clicks on eUpdate; wraps at 256
  bool unlockDuringUpdate = false;  // the unlock count was reached while an update ran
  uint32_t timer3Ticks = 0;
  bool timer3Enabled = true;
};

// Makes the run's Session on `window` (opening the trace when asked for).
std::unique_ptr<Session> MakeSession(const FormContext& context, Window& window);
// Discovery, as the form's construction runs it once the session exists (timers may already tick).
void RunDiscovery(Session& session, const FormContext& context);

void cbDrvChange(Session& session, int listPosition);
void btnExitClick(Session& session);
void FormClose(Session& session);
void eUpdateClick(Session& session, FormState& state);
// The Update button: the update procedure, guarded against a second one inside the first.
void bbFlashClick(Session& session, FormState& state, const FormContext& context);
// True when Timer3 is to be stopped.
bool Timer3Timer(const Session& session, FormState& state);

// A hidden run: the update starts by itself once discovery has finished, unless the run was
// already told to end, and the run ends with the procedure.
void RunHiddenUpdate(Session& session, FormState& state, const FormContext& context);

}  // namespace trevlomax
