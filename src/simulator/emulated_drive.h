#pragma once
// One emulated drive: answers every command the tool sends as a drive of this maker does,
// keeps what it receives, and comes back with its new firmware (or in its boot state) after
// the image has been activated.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "simulator/drive_description.h"
#include "command/transport.h"
#include "core/system.h"

namespace trevlomax::emulated {

// One data-out command as the drive received it.
struct ReceivedData {
  uint8_t opcode = 0;    // 0x3B or 0xF3
  uint8_t sub = 0;       // WRITE BUFFER mode, or vendor sub-command
  uint8_t bufferId = 0;  // WRITE BUFFER buffer id (0 for vendor commands)
  uint8_t control = 0;   // CONTROL byte: CDB byte 9 of WRITE BUFFER, byte 11 of the vendor command
  uint32_t offset = 0;   // WRITE BUFFER offset, vendor block address, or page number
  std::vector<uint8_t> data;
};

inline constexpr uint32_t kInquiryAnswerSize = 96;
inline constexpr uint32_t kPageSize = 128;

class EmulatedDrive {
 public:
  EmulatedDrive(DriveDescription description, System& system);

  TransportResult Execute(const TransportRequest& request, uint8_t* sense);
  bool SetTimeout(uint32_t seconds);

  // What tests read.
  const DriveDescription& Description() const { return description_; }
  const std::vector<ReceivedData>& Received() const { return received_; }
  // The data of every received command of this kind and CONTROL byte, joined in arrival order.
  std::vector<uint8_t> ReceivedBytes(uint8_t opcode, uint8_t sub, uint8_t control) const;
  const std::vector<std::array<uint8_t, 12>>& Commands() const { return commands_; }
  const std::vector<uint32_t>& TimeoutsSet() const { return timeoutsSet_; }
  const std::array<uint8_t, kPageSize>& Page7() const { return page7_; }
  std::array<uint8_t, 6> CompatCode() const;
  std::string Revision() const { return revision_; }
  bool InBootState() const { return bootState_; }
  uint32_t Activations() const { return activations_; }
  // Whether the last activation found the complete image it expects.
  bool LastImageComplete() const { return lastImageComplete_; }
  bool DroppedOff() const { return droppedOff_; }
  // The sense bytes of the last command as the drive sent them, before the host's normalization
  // (any format; empty when it sent none): what a drive served to a real kernel hands over.
  const std::vector<uint8_t>& LastDeviceSense() const { return lastDeviceSense_; }
  // The 96-byte INQUIRY answer in its standard or vendor form.
  std::array<uint8_t, kInquiryAnswerSize> InquiryAnswer(bool vendorForm) const;

 private:
  struct Reply {
    bool ok = true;
    std::optional<Sense> sense;
  };
  using PendingKey = std::tuple<WriteKind, uint8_t, uint32_t>;

  Reply Dispatch(const TransportRequest& request);
  TransportResult Failed(const Fault& fault, const TransportRequest& request, uint8_t* sense);
  TransportResult ShortAnswer(const Fault& fault, const TransportRequest& request, uint8_t* sense);
  // Runs a data-in command into a scratch buffer and lets the first `count` bytes of its answer
  // reach the request's buffer; the bytes that arrived, or none when the command failed.
  std::optional<uint32_t> MoveAnswer(const TransportRequest& request, uint32_t count, Reply& reply);
  Reply Inquiry(const TransportRequest& request);
  Reply TestUnitReady();
  Reply Vendor(const TransportRequest& request);
  Reply WriteBuffer(const TransportRequest& request);
  void Record(const TransportRequest& request, uint8_t sub, uint8_t bufferId, uint8_t control, uint32_t offset);
  void Activate();
  bool JudgeImage() const;
  bool IsLastBlock(const PendingKey& key) const;

  DriveDescription description_;
  System& system_;
  std::vector<LayoutSegment> layout_;

  std::string revision_;
  std::string product_;
  bool bootState_ = false;
  std::array<uint8_t, kPageSize> page7_{};
  std::map<uint16_t, std::array<uint8_t, kPageSize>> otherPages_;
  // Image data since the last activation: indexes into received_, which keeps the bytes.
  std::map<PendingKey, size_t> pending_;
  bool mode5Pending_ = false;
  uint32_t unitAttentions_ = 0;
  uint32_t notReady_ = 0;
  uint32_t activations_ = 0;
  bool lastImageComplete_ = false;

  uint32_t commandCount_ = 0;
  uint32_t timeoutRequests_ = 0;
  bool droppedOff_ = false;
  std::vector<uint32_t> faultHits_;  // per fault: matching commands (or settings) seen

  std::vector<uint8_t> lastDeviceSense_;
  std::vector<ReceivedData> received_;
  std::vector<std::array<uint8_t, 12>> commands_;
  std::vector<uint32_t> timeoutsSet_;
};

}  // namespace trevlomax::emulated
