#pragma once
// The Window port: everything discovery, the command layer and the update procedure ask of the
// main window beyond what the command layer shows (core/feedback.h). Implemented by the Qt and
// Win32 forms and the console front-end; layers build on core/forwarding_window.h, test and
// unseen windows on core/headless_window.h.
#include <string>

#include "core/feedback.h"

namespace trevlomax {

class Window : public Feedback {
 public:
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetUpdateText(const std::string& text) = 0;  // eUpdate
  virtual std::string UpdateText() const = 0;

  // cbDrv
  virtual void AddDriveItem(const std::string& text) = 0;
  virtual int DriveItemCount() const = 0;
  virtual void SetDriveItemText(int index, const std::string& text) = 0;
  virtual void SetDriveSelection(int index) = 0;
  virtual int DriveSelection() const = 0;  // -1 when nothing is selected
  virtual void FocusDriveList() = 0;
  virtual void SetDriveListVisible(bool visible) = 0;

  virtual void SetControlPanelVisible(bool visible) = 0;  // pCtrl
  virtual void SetPanelText(const std::string& text) = 0;  // Panel1
  virtual void SetFlashEnabled(bool enabled) = 0;          // bbFlash
  virtual void SetExitEnabled(bool enabled) = 0;           // btnExit
  virtual void SetUpdateTimerEnabled(bool enabled) = 0;    // Timer2

  virtual void LockCloseButton() = 0;
  virtual void UnlockCloseButton() = 0;
  virtual void CloseWindow() = 0;  // the form's Close: runs FormClose

  // The write phase begins: from now on the update cannot be interrupted.
  // Every window and every layer answers this itself, so that the notice is never lost.
  virtual void WritePhaseStarted() = 0;
  virtual void RequestTermination() = 0;
  virtual bool TerminationRequested() const = 0;
};

}  // namespace trevlomax
