#pragma once
// The Window port: everything discovery, the command layer and the update procedure ask of the
// main window. Implemented by the Qt form, the console front-end and the scripted test window.
#include <string>

namespace trevlomax {

enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

struct MessageBoxContent {
  std::string text;
  bool hasCaption = false;  // false: the toolkit's default title
  std::string caption;
  Buttons buttons = Buttons::Ok;
  bool informationIcon = false;
  // Yes/No: No is the button Enter presses (a reflex must not restart a computer).
  bool defaultNo = false;
  // More about the text (why it happened), shown apart from it; empty: nothing more.
  std::string detail{};
};

class Window {
 public:
  virtual ~Window() = default;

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

  // ProgressBar1
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  virtual int ProgressMinimum() const = 0;
  virtual int ProgressMaximum() const = 0;
  virtual int ProgressPosition() const = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetProgressEnabled(bool enabled) = 0;

  virtual void SetStatusText(const std::string& text) = 0;  // StatusBar1

  virtual void LockCloseButton() = 0;
  virtual void UnlockCloseButton() = 0;
  virtual void CloseWindow() = 0;  // the form's Close: runs FormClose

  virtual Answer ShowMessage(const MessageBoxContent& box) = 0;
  // The write phase begins: from now on the update cannot be interrupted.
  // Every window and every layer answers this itself, so that the notice is never lost.
  virtual void WritePhaseStarted() = 0;
  virtual void ProcessEvents() = 0;
  virtual void RequestTermination() = 0;
  virtual bool TerminationRequested() const = 0;
};

}  // namespace trevlomax
