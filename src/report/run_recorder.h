#pragma once
// Two pass-through layers that fill the run's record: one around the Transport (drives, identities,
// failed commands; -v echoes each command's trace line), one around the Window (questions,
// pre-answers, messages, success). Everything still reaches the real transport and window.
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>

#include "command/transport.h"
#include "core/window.h"
#include "report/pre_answers.h"
#include "report/run_record.h"

namespace trevlomax {

class RecordingTransport : public Transport {
 public:
  RecordingTransport(Transport& inner, SharedRunRecord& record, std::ostream* verbose);

  bool Open(std::string& reason) override { return inner_.Open(reason); }
  std::vector<DeviceId> Enumerate() override;
  TransportResult Execute(const TransportRequest& request, uint8_t* sense) override;
  bool SetTimeout(uint16_t address, uint32_t seconds) override { return inner_.SetTimeout(address, seconds); }
  void Release() override { inner_.Release(); }
  DriveClaim ClaimForUpdate(uint16_t address, std::string& detail) override {
    return inner_.ClaimForUpdate(address, detail);
  }
  std::string NodeName(uint16_t address) const override { return inner_.NodeName(address); }

  // The drive the last command went to is recorded as updated (nothing before any command).
  void MarkLastDriveUpdated();

 private:
  // The command's line for --verbose, then its result.
  TransportResult Traced(const TransportRequest& request, const TransportResult& result, const uint8_t* sense);

  Transport& inner_;
  SharedRunRecord& record_;
  std::ostream* verbose_;
  std::mutex mutex_;  // long commands complete on a worker thread
  bool anyCommand_ = false;
  uint16_t lastAddress_ = 0;
};

class RecordingWindow : public Window {
 public:
  // `cause` finds why no drive could be reached (empty: nothing to add); asked once, when the
  // run shows that it found nothing. Notes on the pre-answers go to `notes`.
  RecordingWindow(Window& inner, SharedRunRecord& record, RecordingTransport& transport, PreAnswers answers,
                  std::function<std::string()> cause, std::ostream* notes);

  void SetCaption(const std::string& text) override { inner_.SetCaption(text); }
  void SetUpdateText(const std::string& text) override { inner_.SetUpdateText(text); }
  std::string UpdateText() const override { return inner_.UpdateText(); }
  void AddDriveItem(const std::string& text) override { inner_.AddDriveItem(text); }
  int DriveItemCount() const override { return inner_.DriveItemCount(); }
  void SetDriveItemText(int index, const std::string& text) override { inner_.SetDriveItemText(index, text); }
  void SetDriveSelection(int index) override { inner_.SetDriveSelection(index); }
  int DriveSelection() const override { return inner_.DriveSelection(); }
  void FocusDriveList() override { inner_.FocusDriveList(); }
  void SetDriveListVisible(bool visible) override { inner_.SetDriveListVisible(visible); }
  void SetControlPanelVisible(bool visible) override { inner_.SetControlPanelVisible(visible); }
  void SetPanelText(const std::string& text) override;
  void SetFlashEnabled(bool enabled) override { inner_.SetFlashEnabled(enabled); }
  void SetExitEnabled(bool enabled) override { inner_.SetExitEnabled(enabled); }
  void SetUpdateTimerEnabled(bool enabled) override { inner_.SetUpdateTimerEnabled(enabled); }
  void SetProgressRange(int minimum, int maximum) override { inner_.SetProgressRange(minimum, maximum); }
  int ProgressMinimum() const override { return inner_.ProgressMinimum(); }
  int ProgressMaximum() const override { return inner_.ProgressMaximum(); }
  int ProgressPosition() const override { return inner_.ProgressPosition(); }
  void SetProgressPosition(int position) override { inner_.SetProgressPosition(position); }
  void SetProgressEnabled(bool enabled) override { inner_.SetProgressEnabled(enabled); }
  void SetStatusText(const std::string& text) override;
  void LockCloseButton() override { inner_.LockCloseButton(); }
  void UnlockCloseButton() override { inner_.UnlockCloseButton(); }
  void CloseWindow() override { inner_.CloseWindow(); }
  Answer ShowMessage(const MessageBoxContent& box) override;
  void WritePhaseStarted() override { inner_.WritePhaseStarted(); }
  void ProcessEvents() override { inner_.ProcessEvents(); }
  void RequestTermination() override { inner_.RequestTermination(); }
  bool TerminationRequested() const override { return inner_.TerminationRequested(); }

 private:
  // The answer given in advance to a Yes/No question, if any.
  std::optional<Answer> PreAnswer(const std::string& text) const;
  const std::string& Cause();
  // The cause on stderr, once.
  void NoteCause();

  Window& inner_;
  SharedRunRecord& record_;
  RecordingTransport& transport_;
  PreAnswers answers_;
  std::function<std::string()> findCause_;
  std::string cause_;
  bool causeFound_ = false;
  bool causeNoted_ = false;
  std::ostream* notes_;
};

}  // namespace trevlomax
