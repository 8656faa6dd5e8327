#pragma once
// The application with a window on Windows (plain Win32 and common controls).
#include <memory>
#include <string>

#include "front/front_end.h"

namespace trevlomax {

class Win32Form;

class Win32FrontEnd : public FrontEnd {
 public:
  Win32FrontEnd();
  ~Win32FrontEnd() override;

  // Common controls, and the hidden application window that carries the title.
  void Initialise() override;
  // A second start finds this run by the application window's title: nothing to listen on.
  void ListenForActivation(const std::string&) override {}
  void SetShowMainForm(bool show) override { showMainForm_ = show; }
  void SetTitle(const std::string& title) override;
  void CreateForm(const FormContext& context) override;
  void RunMessageLoop() override;
  void ShowException(const std::string& title, const std::string& message) override;
  int32_t ExitCode() const override;
  bool RebootRequested() const override;

  Win32Form* form() const { return form_.get(); }
  // The application window (owner of the form; its title is the single-instance key).
  void* applicationWindow() const { return application_; }

 private:
  void* application_ = nullptr;  // HWND
  std::wstring title_;
  std::unique_ptr<Win32Form> form_;
  bool showMainForm_ = true;
};

std::unique_ptr<FrontEnd> MakeWin32FrontEnd();

}  // namespace trevlomax
