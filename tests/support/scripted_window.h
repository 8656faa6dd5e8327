#pragma once
// A Window for tests: answers to questions are given in advance, and every box, status text,
// progress change and control change is recorded in order.
#include <deque>
#include <string>
#include <vector>

#include "core/window.h"

namespace trevlomax::testing {

class ScriptedWindow : public Window {
 public:
  // Answers for Yes/No boxes, consumed in order; when they run out, No.
  std::deque<Answer> answers;

  std::vector<MessageBoxContent> boxes;
  std::vector<std::string> statusTexts;
  std::vector<int> progressPositions;  // every position shown, in order
  // Every transfer count shown, in order; kept out of `events`, which follows the form's controls
  // as the update changes them.
  std::vector<TransferProgress> transfers;
  std::vector<std::string> events;     // a readable log of every call that changes something

  std::string caption, updateText, panelText = "Can't recognize device!", statusText;
  std::vector<std::string> driveItems;
  int driveSelection = -1;
  bool driveListVisible = true, controlPanelVisible = false, flashEnabled = false, exitEnabled = true;
  bool updateTimerEnabled = true, closeLocked = false, closed = false;
  bool driveListFocused = false;
  Progress progress;  // as last shown
  int processEventsCalls = 0;
  int writePhaseAnnouncements = 0;
  bool terminationRequested = false;
  int closeCount = 0;

  void SetCaption(const std::string& t) override { caption = t; Log("caption " + t); }
  void SetUpdateText(const std::string& t) override { updateText = t; Log("eUpdate " + t); }
  std::string UpdateText() const override { return updateText; }
  void AddDriveItem(const std::string& t) override { driveItems.push_back(t); Log("item+ " + t); }
  int DriveItemCount() const override { return static_cast<int>(driveItems.size()); }
  void SetDriveItemText(int i, const std::string& t) override {
    if (i >= 0 && i < DriveItemCount()) driveItems[i] = t;
    Log("item " + std::to_string(i) + " " + t);
  }
  void SetDriveSelection(int i) override {
    driveSelection = (i >= 0 && i < DriveItemCount()) ? i : -1;
    Log("select " + std::to_string(i));
  }
  int DriveSelection() const override { return driveSelection; }
  void FocusDriveList() override { driveListFocused = true; Log("focus cbDrv"); }
  void SetDriveListVisible(bool v) override { driveListVisible = v; Log(v ? "cbDrv shown" : "cbDrv hidden"); }
  void SetControlPanelVisible(bool v) override { controlPanelVisible = v; Log(v ? "pCtrl shown" : "pCtrl hidden"); }
  void SetPanelText(const std::string& t) override { panelText = t; Log("Panel1 " + t); }
  void SetFlashEnabled(bool e) override { flashEnabled = e; Log(e ? "bbFlash on" : "bbFlash off"); }
  void SetExitEnabled(bool e) override { exitEnabled = e; Log(e ? "btnExit on" : "btnExit off"); }
  void SetUpdateTimerEnabled(bool e) override { updateTimerEnabled = e; Log(e ? "Timer2 on" : "Timer2 off"); }
  // The run's bar shows a changed range or enabled state when it changes, a position each time
  // it is set: what changed tells which it was.
  void ShowProgress(const Progress& p) override {
    if (p.minimum != progress.minimum || p.maximum != progress.maximum) {
      Log("range " + std::to_string(p.minimum) + ".." + std::to_string(p.maximum));
    } else if (p.enabled != progress.enabled) {
      Log(p.enabled ? "progress on" : "progress off");
    } else {
      progressPositions.push_back(p.position);
      Log("position " + std::to_string(p.position));
    }
    progress = p;
  }
  void ShowTransfer(const TransferProgress& t) override { transfers.push_back(t); }
  void SetStatusText(const std::string& t) override {
    statusText = t;
    statusTexts.push_back(t);
    Log("status " + t);
  }
  void LockCloseButton() override { closeLocked = true; Log("lock close"); }
  void UnlockCloseButton() override { closeLocked = false; Log("unlock close"); }
  void CloseWindow() override { closed = true; ++closeCount; Log("close window"); }
  void WritePhaseStarted() override { ++writePhaseAnnouncements; }
  Answer ShowMessage(const MessageBoxContent& box) override {
    boxes.push_back(box);
    Log("box " + box.text);
    if (box.buttons == Buttons::Ok) return Answer::Ok;
    if (answers.empty()) return Answer::No;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void ProcessEvents() override { ++processEventsCalls; }
  void RequestTermination() override { terminationRequested = true; Log("terminate"); }
  bool TerminationRequested() const override { return terminationRequested; }

  // The texts of every box shown, in order.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes) t.push_back(b.text);
    return t;
  }

 private:
  void Log(const std::string& e) { events.push_back(e); }
};

}  // namespace trevlomax::testing
