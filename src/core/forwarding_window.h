/*
 * Passes every Window call through to a wrapped window that it holds by reference and does not
 * own. Each answer and reading comes back from the wrapped window unchanged. A subclass overrides
 * only the calls it watches, and it reaches the wrapped window through inner_ so that it can still
 * pass those calls on.
 */
#pragma once
// A layer over a window: every call goes on to the inner window, so a layer overrides only
// what it watches. The write phase's notice stays for each layer to answer itself.
#include <string>

#include "core/window.h"

namespace trevlomax {

class ForwardingWindow : public Window {
 public:
  // The wrapped window must outlive this layer, since only a reference is kept; explicit keeps a
  // plain Window& from turning into a layer by implicit conversion.
  explicit ForwardingWindow(Window& inner) : inner_(inner) {}

  void SetStatusText(const std::string& text) override { inner_.SetStatusText(text); }
  void ShowProgress(const Progress& progress) override { inner_.ShowProgress(progress); }
  void ShowTransfer(const TransferProgress& transfer) override { inner_.ShowTransfer(transfer); }
  // The wrapped window's answer is returned as it is, so a layer that only watches messages cannot
  // change what the user chose.
  Answer ShowMessage(const MessageBoxContent& box) override { return inner_.ShowMessage(box); }
  void ProcessEvents() override { inner_.ProcessEvents(); }

  void SetCaption(const std::string& text) override { inner_.SetCaption(text); }
  void SetUpdateText(const std::string& text) override { inner_.SetUpdateText(text); }
  // Queries read the wrapped window's state, so a layer that intercepts a setter without passing
  // it on would make its own reads disagree with what it was told.
  std::string UpdateText() const override { return inner_.UpdateText(); }
  void AddDriveItem(const std::string& text) override { inner_.AddDriveItem(text); }
  int DriveItemCount() const override { return inner_.DriveItemCount(); }
  void SetDriveItemText(int index, const std::string& text) override { inner_.SetDriveItemText(index, text); }
  void SetDriveSelection(int index) override { inner_.SetDriveSelection(index); }
  int DriveSelection() const override { return inner_.DriveSelection(); }
  void FocusDriveList() override { inner_.FocusDriveList(); }
  void SetDriveListVisible(bool visible) override { inner_.SetDriveListVisible(visible); }
  void SetControlPanelVisible(bool visible) override { inner_.SetControlPanelVisible(visible); }
  void SetPanelText(const std::string& text) override { inner_.SetPanelText(text); }
  void SetFlashEnabled(bool enabled) override { inner_.SetFlashEnabled(enabled); }
  void SetExitEnabled(bool enabled) override { inner_.SetExitEnabled(enabled); }
  void SetUpdateTimerEnabled(bool enabled) override { inner_.SetUpdateTimerEnabled(enabled); }
  void LockCloseButton() override { inner_.LockCloseButton(); }
  void UnlockCloseButton() override { inner_.UnlockCloseButton(); }
  void CloseWindow() override { inner_.CloseWindow(); }
  void RequestTermination() override { inner_.RequestTermination(); }
  // The end request is kept by the wrapped window alone, so a layer sees a termination asked for
  // through any other path to the same window.
  bool TerminationRequested() const override { return inner_.TerminationRequested(); }

 protected:
  // Protected so that an overriding subclass can still forward the call; as a reference member it
  // also makes the layer non-assignable.
  Window& inner_;
};

}  // namespace trevlomax
