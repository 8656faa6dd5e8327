/*
 * The handlers are free functions on a Session and a FormState; FormController owns both plus the
 * context and forwards each handler to them. Start() must run before any handler, since every
 * forwarder dereferences session_. Guarded catches a handler's exception, Park keeps the first
 * one, requests termination and ends the loop with 1, and RethrowPending hands it to start-up once
 * the loop is over.
 */
#include "front/form_controller.h"

#include <stdexcept>
#include <utility>

#include "discovery/discovery.h"
#include "os/safe_files.h"
#include "update/update.h"

namespace trevlomax {

std::unique_ptr<Session> MakeSession(const FormContext& context, Window& window) {
  // With wrapWindow set, the session talks to the layer it returns instead of the toolkit's
  // window.
  Window& shown = context.wrapWindow ? context.wrapWindow(window) : window;
  auto session = std::make_unique<Session>(context.package, *context.transport, shown, *context.system);
  session->silentMode = context.silentMode;
  session->writePhaseGuard = context.writePhaseGuard;
  session->inhibitor = context.inhibitor;
  session->mediaPolling = context.mediaPolling;
  // prepareSession runs before the trace is attached and before discovery.
  if (context.prepareSession) context.prepareSession(*session);
  if (!context.traceFile.empty()) {
    std::string error;
    std::FILE* trace = OpenStreamForWriting(context.traceFile, WriteOpen::kAppend, error);
    // A trace file that cannot be opened for appending fails the whole session with the error
    // text.
    if (!trace) throw std::runtime_error(error);
    session->command.AttachTrace(trace, context.traceFile);
  }
  return session;
}

void RunDiscovery(Session& session, const FormContext& context) {
  if (context.discover) {
    context.discover(session);
  } else {
    DiscoverDrives(session);
  }
}

void cbDrvChange(Session& session, int listPosition) {
  // While the update runs, every command goes to the drive being updated: a pick in the list
  // changes nothing, and the list goes back to showing that drive.
  if (session.update.running) {
    session.window.SetDriveSelection(session.command.SelectedDrive);
    return;
  }
  // A negative position means no pick and becomes kNoDrive.
  session.command.SelectedDrive = listPosition < 0 ? kNoDrive : static_cast<uint8_t>(listPosition);
}

void btnExitClick(Session& session) { ShutDownApplication(session); }

void FormClose(Session& session) { ShutDownApplication(session); }

void eUpdateClick(Session& session, FormState& state) {
  // The count is a uint8_t: the 5th click unlocks, clicks 6 to 260 do nothing, and after wrapping
  // to 0 the 261st click reaches 5 again.
  state.overrideClicks = static_cast<uint8_t>(state.overrideClicks + 1);
  if (state.overrideClicks != kUnlockClicks) return;
  // Enabling Update inside a running update would let a second one start in its waits.
  if (session.update.running) {
    state.unlockDuringUpdate = true;
    return;
  }
  session.window.SetFlashEnabled(true);
}

void bbFlashClick(Session& session, FormState& state, const FormContext& context) {
  // The running flag turns a second click, arriving from a modal box's loop inside the first
  // update, into a no-op.
  if (session.update.running) return;
  session.update.running = true;
  if (context.runUpdate) {
    context.runUpdate(session);
  } else {
    RunUpdateProcedure(session);
  }
  session.update.running = false;
  // An unlock reached during the update is applied now, unless the run is already ending.
  if (state.unlockDuringUpdate) {
    state.unlockDuringUpdate = false;
    if (!session.window.TerminationRequested()) session.window.SetFlashEnabled(true);
  }
}

// Counts ticks only once discovery found something to update and while enabled; the first such
// tick resets the count, disables the timer for good and returns true, so it is true at most once.
bool Timer3Timer(const Session& session, FormState& state) {
  if (session.discovery.UpdateCount == 0 || !state.timer3Enabled) return false;
  if (++state.timer3Ticks != 1) return false;
  state.timer3Enabled = false;
  state.timer3Ticks = 0;
  return true;
}

void RunHiddenUpdate(Session& session, FormState& state, const FormContext& context) {
  // A run already told to end starts no update.
  if (session.window.TerminationRequested()) return;
  bbFlashClick(session, state, context);
  // With no window to close, a procedure that returns without ending the run would leave it
  // running with nothing to end it.
  if (!session.window.TerminationRequested()) ShutDownApplication(session);
}

FormController::FormController(const FormContext& context, std::function<void(int)> endLoop)
    : context_(context), endLoop_(std::move(endLoop)) {}

void FormController::Start(Window& window) {
  session_ = MakeSession(context_, window);
  RunDiscovery(*session_, context_);
}

void FormController::RequestTermination() {
  terminationRequested_ = true;
  EndLoop(0);
}

void FormController::Park(std::exception_ptr exception) {
  // Only the first exception is kept; later ones are dropped, but each still requests termination.
  if (!pending_) pending_ = std::move(exception);
  terminationRequested_ = true;
  EndLoop(1);
}

void FormController::EndLoop(int code) {
  // Without a running loop or an endLoop, nothing is woken; the request stays in
  // terminationRequested_.
  if (loopRunning_ && endLoop_) endLoop_(code);
}

void FormController::RethrowPending() {
  if (!pending_) return;
  std::exception_ptr e = pending_;
  // Clearing pending_ before rethrowing makes a second call do nothing.
  pending_ = nullptr;
  std::rethrow_exception(e);
}

}  // namespace trevlomax
