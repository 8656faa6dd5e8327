#pragma once
// The one command request, its execution (short and long path), the command set,
// the drive table, and the trace. One instance per run.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "command/transport.h"
#include "core/system.h"
#include "core/window.h"
#include "package/package.h"

namespace trevlomax {

inline constexpr uint32_t kTransferBufferSize = 65536;
inline constexpr uint32_t kMaxDrives = 8;

struct CommandRequest {
  uint8_t cdb[12] = {};
  Direction direction = Direction::None;
  uint32_t length = 0;
  uint16_t address = 0;
  uint8_t senseLength = 14;  // asked of the transport; kept for the record
  enum class Status { Pending, Completed, Failed } status = Status::Pending;
  uint8_t senseArea[kSenseAreaSize] = {};  // not cleared between commands
};

class CommandLayer {
 public:
  // `params` is read live: CommandTimeout is the copy discovery converts.
  CommandLayer(Transport& transport, Window& window, System& system, const TransferParameters& params);
  ~CommandLayer();
  CommandLayer(const CommandLayer&) = delete;
  CommandLayer& operator=(const CommandLayer&) = delete;

  // Enumeration: fills DriveTable/DriveCount (type 5, LUN 0, at most 8).
  bool InitAspiTransport();
  bool ScanHostAdapters(uint8_t adapterCount);
  bool ScanTargets(uint8_t adapterCount);
  // Releases the transport once; later calls do nothing.
  void ReleaseTransport();
  bool TransportLoaded() const { return aspiLibraryHandle_; }

  // Request execution.
  void PrepareRequest();
  bool ExecuteRequest();
  bool SetTargetTimeout(uint32_t seconds);

  // The command set. Each returns true when the command completed without error.
  bool Inquiry(uint8_t length, uint8_t control);
  bool TestUnitReady();
  bool VendorProbe(uint32_t length);
  bool VendorWritePage(uint32_t length, uint16_t page);
  bool VendorReadPage(uint16_t page);
  bool VendorCommit(uint8_t parameter);
  bool VendorWriteBlock(uint32_t address, uint32_t length);
  bool WriteBuffer(uint8_t mode, uint8_t bufferId, uint32_t offset, uint32_t length, uint8_t control);
  bool WriteBufferRaw(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint32_t length,
                      uint8_t control);

  // Appends one line per command to this file (flushed per line). False when it cannot be opened.
  bool OpenTrace(const std::string& path);

  // State (names as the tool has always had them).
  std::array<uint8_t, kTransferBufferSize> TransferBuffer{};
  CommandRequest Request;
  std::array<uint8_t, 18> SenseData{};
  bool LongCommandMode = false;
  bool FirstCommandPending = true;
  bool WorkerFailed = false;
  std::array<uint16_t, kMaxDrives> DriveTable{};
  uint8_t DriveCount = 0;
  uint8_t SelectedDrive = 0;
  uint8_t MaxTargets = 0;

 private:
  uint32_t TimeoutInEffect(uint16_t address) const;
  void TraceCommand(uint32_t timeoutSeconds, const TransportResult& result);
  TransportResult Send(uint32_t timeoutSeconds);
  void CommandWorker(int parameter);

  Transport& transport_;
  Window& window_;
  System& system_;
  const TransferParameters& params_;
  bool aspiLibraryHandle_ = false;
  std::FILE* trace_ = nullptr;
};

}  // namespace trevlomax
