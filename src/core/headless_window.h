#pragma once
// A window nobody sees: it keeps what the run reads back (the update text, the drive list and its
// selection, the end request) and shows nothing. A Yes/No question is answered No: nobody is
// there to agree. The write phase's notice stays for each such window to answer itself.
#include <string>

#include "core/window.h"

namespace trevlomax {

class HeadlessWindow : public Window {
 public:
  void SetStatusText(const std::string&) override {}
  void ShowProgress(const Progress&) override {}
  void ShowTransfer(const TransferProgress&) override {}
  Answer ShowMessage(const MessageBoxContent& box) override {
    return box.buttons == Buttons::Ok ? Answer::Ok : Answer::No;
  }
  void ProcessEvents() override {}

  void SetCaption(const std::string&) override {}
  void SetUpdateText(const std::string& text) override { updateText_ = text; }
  std::string UpdateText() const override { return updateText_; }
  void AddDriveItem(const std::string&) override { ++driveItems_; }
  int DriveItemCount() const override { return driveItems_; }
  void SetDriveItemText(int, const std::string&) override {}
  void SetDriveSelection(int index) override { selection_ = index >= 0 && index < driveItems_ ? index : -1; }
  int DriveSelection() const override { return selection_; }
  void FocusDriveList() override {}
  void SetDriveListVisible(bool) override {}
  void SetControlPanelVisible(bool) override {}
  void SetPanelText(const std::string&) override {}
  void SetFlashEnabled(bool) override {}
  void SetExitEnabled(bool) override {}
  void SetUpdateTimerEnabled(bool) override {}
  void LockCloseButton() override {}
  void UnlockCloseButton() override {}
  void CloseWindow() override {}
  void RequestTermination() override { terminationRequested_ = true; }
  bool TerminationRequested() const override { return terminationRequested_; }

 private:
  std::string updateText_;
  int driveItems_ = 0;
  int selection_ = -1;
  bool terminationRequested_ = false;
};

}  // namespace trevlomax
