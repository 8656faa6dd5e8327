#pragma once
// What start-up asks of a user interface (the Qt window or the terminal): the application
// object's life cycle, seen from RunApplication.
#include <cstdint>
#include <functional>
#include <string>

#include "command/transport.h"
#include "run/session.h"
#include "core/system.h"
#include "package/package.h"

namespace trevlomax {

// Everything the main window needs to make the run's Session and run discovery.
struct FormContext {
  PackageView package;
  Transport* transport = nullptr;
  System* system = nullptr;
  std::string traceFile;  // empty: no command trace
  bool silentMode = false;  // no restart question at the end; exit code 0
  // Discovery and the update procedure; tests put their own in.
  std::function<void(Session&)> discover;
  std::function<void(Session&)> runUpdate;
  // The write phase's signal hold, sleep lock and media polling hold-off (none: nothing is held).
  WritePhaseGuard* writePhaseGuard = nullptr;
  Inhibitor* inhibitor = nullptr;
  MediaPolling* mediaPolling = nullptr;
  // Puts a layer between the run and the front-end's window (pre-answers, the result record);
  // the layer outlives the front-end.
  std::function<Window&(Window&)> wrapWindow;
  // Called on the fresh session before discovery (an emulated run's tool faults).
  std::function<void(Session&)> prepareSession;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  virtual void Initialise() = 0;
  // A second start connects here to bring this run's window forward.
  virtual void ListenForActivation(const std::string& socketPath) = 0;
  // false: the main window is not shown when the message loop starts (a hidden run).
  virtual void SetShowMainForm(bool show) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // Creates Form1; its construction runs discovery.
  virtual void CreateForm(const FormContext& context) = 0;
  // Until the application is told to terminate. A hidden run starts the update by itself.
  virtual void RunMessageLoop() = 0;
  virtual void ShowException(const std::string& title, const std::string& message) = 0;
  // The run's exit code (0 when no form was made).
  virtual int32_t ExitCode() const = 0;
  // The user chose to restart the computer at the end of an update.
  virtual bool RebootRequested() const { return false; }
};

}  // namespace trevlomax
