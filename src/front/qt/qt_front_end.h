#pragma once
// The application with a window (Qt 6 Widgets).
#include <memory>

#include "front/front_end.h"

class QApplication;
class QLocalServer;

namespace trevlomax {

class TForm1;

// True when a window can be shown: a display is there (DISPLAY or WAYLAND_DISPLAY), or
// QT_QPA_PLATFORM names an installed platform plugin that shows windows to a person
// (not offscreen or minimal; xcb and wayland only with their display variable).
bool QtDisplayUsable();

class QtFrontEnd : public FrontEnd {
 public:
  // Uses the running QApplication when there is one (tests), else makes its own.
  QtFrontEnd(int& argc, char** argv);
  ~QtFrontEnd() override;

  void Initialise() override;
  void ListenForActivation(const std::string& socketPath) override;
  void SetShowMainForm(bool show) override { showMainForm_ = show; }
  void SetTitle(const std::string& title) override;
  void CreateForm(const FormContext& context) override;
  void RunMessageLoop() override;
  void ShowException(const std::string& title, const std::string& message) override;
  int32_t ExitCode() const override;
  bool RebootRequested() const override;

  TForm1* form() const { return form_.get(); }

 private:
  int& argc_;
  char** argv_;
  std::unique_ptr<QApplication> ownApp_;
  std::unique_ptr<QLocalServer> server_;
  std::unique_ptr<TForm1> form_;
  bool showMainForm_ = true;
};

std::unique_ptr<FrontEnd> MakeQtFrontEnd(int& argc, char** argv);

}  // namespace trevlomax
