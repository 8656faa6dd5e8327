#pragma once
// The application on a terminal: used without a display, or with --console.
#include <istream>
#include <memory>
#include <ostream>

#include "front/console/console_window.h"
#include "front/console/status_line_guard.h"
#include "front/form_controller.h"
#include "front/front_end.h"

namespace trevlomax {

class ConsoleFrontEnd : public FrontEnd {
 public:
  // `linePerChange`: `out` is a log, not a terminal (see ConsoleWindow::SetLinePerChange).
  ConsoleFrontEnd(std::istream& in, std::ostream& out, std::ostream& err, bool linePerChange = false);

  void Initialise() override {}
  // Nothing to bring forward on a terminal; a second start simply ends.
  void ListenForActivation(const std::string&) override {}
  void SetShowMainForm(bool show) override { showMainForm_ = show; }
  void SetTitle(const std::string& title) override { title_ = title; }
  void CreateForm(const FormContext& context) override;
  void RunMessageLoop() override;
  void ShowException(const std::string& title, const std::string& message) override;
  int32_t ExitCode() const override { return HasSession() ? controller_->session().exitCode : 0; }
  bool RebootRequested() const override { return HasSession() && controller_->session().rebootRequested; }

 private:
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  bool showMainForm_ = true;
  bool linePerChange_ = false;
  std::string title_;
  std::unique_ptr<ConsoleWindow> window_;
  // Under `err` while the window exists (gone before it): a note never lands on the status line.
  std::unique_ptr<StatusLineGuard> errGuard_;
  // Made with the window, gone before it. The terminal needs no parking of exceptions (nothing
  // stands between a handler and start-up) and no waking of a loop: its close lock and
  // termination request stay with its window.
  std::unique_ptr<FormController> controller_;

  bool HasSession() const { return controller_ && controller_->HasSession(); }
};

}  // namespace trevlomax
