#pragma once
// A FrontEnd that records what start-up asked of it and runs no window.
#include <functional>
#include <string>

#include "front/front_end.h"

namespace trevlomax::testing {

class FakeFrontEnd : public FrontEnd {
 public:
  bool initialised = false;
  bool showMainForm = true;
  std::string title;
  bool formCreated = false;
  FormContext formContext;
  bool loopRan = false;
  std::string exceptionTitle, exceptionMessage;
  int32_t exitCode = 0;  // what the run ends with
  bool rebootRequested = false;  // the user chose to restart
  std::function<void()> onCreateForm;

  void Initialise() override { initialised = true; }
  void ListenForActivation(const std::string&) override {}
  void SetShowMainForm(bool show) override { showMainForm = show; }
  void SetTitle(const std::string& t) override { title = t; }
  void CreateForm(const FormContext& context) override {
    formCreated = true;
    formContext = context;
    if (onCreateForm) onCreateForm();
  }
  void RunMessageLoop() override { loopRan = true; }
  void ShowException(const std::string& t, const std::string& m) override {
    exceptionTitle = t;
    exceptionMessage = m;
  }
  int32_t ExitCode() const override { return exitCode; }
  bool RebootRequested() const override { return rebootRequested; }
};

}  // namespace trevlomax::testing
