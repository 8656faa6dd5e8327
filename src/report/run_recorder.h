#pragma once
// Two pass-through layers that fill the run's record: one around the Transport (drives, identities,
// failed commands; -v echoes each command's trace line), one around the Window (questions,
// pre-answers, messages, success). Everything still reaches the real transport and window.
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>

#include "command/transport.h"
#include "core/forwarding_window.h"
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
  Transport& inner_;
  SharedRunRecord& record_;
  std::ostream* verbose_;
  std::mutex mutex_;  // long commands complete on a worker thread
  bool anyCommand_ = false;
  uint16_t lastAddress_ = 0;
};

class RecordingWindow : public ForwardingWindow {
 public:
  // `cause` finds why no drive could be reached (empty: nothing to add); asked once, when the
  // run shows that it found nothing. Notes on the pre-answers go to `notes`.
  RecordingWindow(Window& inner, SharedRunRecord& record, RecordingTransport& transport, PreAnswers answers,
                  std::function<std::string()> cause, std::ostream* notes);

  void SetPanelText(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  Answer ShowMessage(const MessageBoxContent& box) override;
  void WritePhaseStarted() override { inner_.WritePhaseStarted(); }

 private:
  // The answer given in advance to a Yes/No question, if any.
  std::optional<Answer> PreAnswer(const std::string& text) const;
  const std::string& Cause();
  // The cause on stderr, once.
  void NoteCause();

  SharedRunRecord& record_;
  RecordingTransport& transport_;
  PreAnswers answers_;
  std::function<std::string()> findCause_;
  std::optional<std::string> cause_;  // asked for once
  bool causeNoted_ = false;
  std::ostream* notes_;
};

}  // namespace trevlomax
