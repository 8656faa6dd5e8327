#pragma once
// The Window port on a terminal: the caption and drive list as text, the status text, a progress
// bar and the transfer's count on one updating line, message boxes as text answered on the
// terminal.
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/window.h"
#include "front/window_texts.h"

namespace trevlomax {

class ConsoleWindow : public Window {
 public:
  ConsoleWindow(std::istream& in, std::ostream& out, std::string defaultBoxTitle);

  void SetCaption(const std::string& text) override;
  void SetUpdateText(const std::string& text) override;
  std::string UpdateText() const override { return updateText_; }
  void AddDriveItem(const std::string& text) override;
  int DriveItemCount() const override { return static_cast<int>(items_.size()); }
  void SetDriveItemText(int index, const std::string& text) override;
  void SetDriveSelection(int index) override;
  int DriveSelection() const override { return selection_; }
  void FocusDriveList() override {}
  void SetDriveListVisible(bool visible) override { driveListVisible_ = visible; }
  void SetControlPanelVisible(bool visible) override { controlPanelVisible_ = visible; }
  void SetPanelText(const std::string& text) override;
  void SetFlashEnabled(bool enabled) override { flashEnabled_ = enabled; }
  void SetExitEnabled(bool enabled) override { exitEnabled_ = enabled; }
  void SetUpdateTimerEnabled(bool) override {}
  void ShowProgress(const Progress& progress) override;
  void ShowTransfer(const TransferProgress& transfer) override;
  void SetStatusText(const std::string& text) override;
  void LockCloseButton() override { closeLocked_ = true; }
  void UnlockCloseButton() override { closeLocked_ = false; }
  void CloseWindow() override;
  Answer ShowMessage(const MessageBoxContent& box) override;
  void WritePhaseStarted() override;
  void ProcessEvents() override { out_.flush(); }
  void RequestTermination() override { terminationRequested_ = true; }
  bool TerminationRequested() const override { return terminationRequested_; }

  // Shows the whole form (caption, drives, version, panel) once discovery has finished.
  void Show();
  // The Update button as a prompt: true for a typed "u" (or "update"), false for exit (any
  // other word, or the end of input); an empty line asks again.
  bool AskForUpdate();
  // Waits for Enter (or the end of input) before the run ends.
  void WaitForExit();
  bool UpdateOffered() const { return controlPanelVisible_ && flashEnabled_; }

  // Runs FormClose when the window is closed (Exit, end of input, a close from another part).
  void SetCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }

  // Ends the status line so that what follows starts on a line of its own.
  void EndStatusLine();

  // For output that is not a terminal (a log): each status or progress change on a line of its
  // own instead of one line redrawn with carriage returns. The transfer's count then gets a line
  // of its own only when it is complete: a line per block would bury the log.
  void SetLinePerChange(bool on) { linePerChange_ = on; }

 private:
  void DrawStatusLine();
  void PrintDrive(int index, bool changed);
  bool ReadLine(std::string& line);

  std::istream& in_;
  std::ostream& out_;
  std::string defaultBoxTitle_;
  std::function<void()> onClose_;
  bool shown_ = false;
  std::string caption_, updateText_, panelText_ = window_text::kPanelBeforeDiscovery, status_;
  std::vector<std::string> items_;
  int selection_ = -1;
  bool driveListVisible_ = true, controlPanelVisible_ = false, flashEnabled_ = false;
  bool exitEnabled_ = true, closeLocked_ = false, terminationRequested_ = false;
  Progress progress_;
  TransferProgress transfer_;
  bool lineOpen_ = false;
  bool linePerChange_ = false;
  std::string lastLine_;
};

}  // namespace trevlomax
