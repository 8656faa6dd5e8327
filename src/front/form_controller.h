#pragma once
// The main window's handlers and the controller that runs them, shared by the console
// front-end, the Qt form and the Win32 form.
#include <cstdint>
#include <exception>
#include <functional>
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

// What a form is whatever draws it: the run's Session and the form's state, the handlers, the
// close lock, the request to terminate, and an exception parked by a handler until the message
// loop has ended. A toolkit supplies the widgets and the way to end its message loop.
class FormController {
 public:
  // `endLoop` ends or wakes the toolkit's message loop, with the loop's exit code (0: asked to
  // terminate, 1: a handler threw); called only while the loop runs. Empty: the loop looks at
  // TerminationRequested() by itself.
  explicit FormController(const FormContext& context, std::function<void(int)> endLoop = {});

  // Makes the run's Session on `window` and runs discovery (the form's construction).
  void Start(Window& window);
  bool HasSession() const { return session_ != nullptr; }
  Session& session() { return *session_; }
  const Session& session() const { return *session_; }
  FormState& state() { return state_; }

  // Handlers.
  void cbDrvChange(int listPosition) { ::trevlomax::cbDrvChange(*session_, listPosition); }
  void bbFlashClick() { ::trevlomax::bbFlashClick(*session_, state_, context_); }
  void FormClose() { ::trevlomax::FormClose(*session_); }
  void btnExitClick() { ::trevlomax::btnExitClick(*session_); }
  void eUpdateClick() { ::trevlomax::eUpdateClick(*session_, state_); }
  // True when Timer3 is to be stopped.
  bool Timer3Timer() { return ::trevlomax::Timer3Timer(*session_, state_); }
  void RunHiddenUpdate() { ::trevlomax::RunHiddenUpdate(*session_, state_, context_); }

  // The close lock holds for the whole update. A close from outside (the close box, a key, the
  // window manager) is refused while it holds; the run's own close always goes through.
  void LockClose() { closeLocked_ = true; }
  void UnlockClose() { closeLocked_ = false; }
  bool CloseLocked() const { return closeLocked_; }
  bool RefusesClose() const { return closeLocked_ && !closingFromCode_; }
  template <typename F>
  void CloseFromCode(F close) {
    closingFromCode_ = true;
    close();
    closingFromCode_ = false;
  }

  // Set around the message loop: a termination request ends the loop only while it runs (asked
  // for outside, it would make every later modal box return at once).
  void SetMessageLoopRunning(bool running) { loopRunning_ = running; }
  void RequestTermination();
  bool TerminationRequested() const { return terminationRequested_; }

  // Runs a handler from the message loop. An exception cannot pass through the toolkit: it is
  // parked, the run is told to end, and RethrowPending() gives it to start-up after the loop.
  template <typename F>
  void Guarded(F handler) {
    try {
      handler();
    } catch (...) {
      Park(std::current_exception());
    }
  }
  void RethrowPending();

 private:
  void Park(std::exception_ptr exception);
  void EndLoop(int code);

  FormContext context_;
  std::function<void(int)> endLoop_;
  FormState state_;
  std::unique_ptr<Session> session_;
  bool closeLocked_ = false;
  bool closingFromCode_ = false;
  bool terminationRequested_ = false;
  bool loopRunning_ = false;
  std::exception_ptr pending_;
};

}  // namespace trevlomax
