#pragma once
// The one command request, its execution (short and long path), the command set,
// the drive table, and the trace. One instance per run.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command/transport.h"
#include "core/system.h"
#include "core/feedback.h"
#include "core/progress.h"

namespace trevlomax {

inline constexpr uint32_t kTransferBufferSize = 65536;
inline constexpr uint32_t kMaxDrives = 8;
inline constexpr uint32_t kSenseDataSize = 18;
// SelectedDrive when no drive slot is selected: a request to it is never sent.
inline constexpr uint8_t kNoDrive = 255;


// Status texts and the box text of the command layer.
namespace command_text {
inline constexpr const char* TimeoutSetFail = "Set command time out fail";
inline constexpr const char* Update = "Update...";
inline constexpr const char* PleaseWait =
    "This may take as long as two minutes. Please wait for the process to complete";
inline constexpr const char* Reload = "Reload";
inline constexpr const char* TimeOut = "Time Out";
inline constexpr const char* TimeOutCaption = "OK";
}  // namespace command_text

struct CommandRequest {
  uint8_t cdb[12] = {};
  Direction direction = Direction::None;
  uint32_t length = 0;
  uint16_t address = 0;
  enum class Status { Pending, Completed, Failed } status = Status::Pending;
  uint8_t senseArea[kSenseAreaSize] = {};  // not cleared between commands
};

class CommandLayer {
 public:
  // `commandTimeout` (seconds) is read live: discovery converts it from the package after the
  // layer has been made. `progress` is the run's bar, which a long command advances.
  CommandLayer(Transport& transport, Feedback& feedback, ProgressState& progress, System& system,
               const uint32_t& commandTimeout);
  ~CommandLayer();
  CommandLayer(const CommandLayer&) = delete;
  CommandLayer& operator=(const CommandLayer&) = delete;

  // Enumeration: fills DriveTable/DriveCount (type 5, LUN 0, at most 8). When the transport is
  // unusable, DriveCount stays 0 and the one-line reason goes to stderr.
  bool InitAspiTransport();
  // True when the transport sees a device on an adapter below adapterCount.
  bool ScanHostAdapters(uint8_t adapterCount) const;
  bool ScanTargets(uint8_t adapterCount);
  // Releases the transport once; later calls do nothing.
  void ReleaseTransport();
  // Holds the drive at SelectedDrive for the update (Transport::ClaimForUpdate).
  DriveClaim ClaimSelectedDrive(std::string& detail);
  bool TransportLoaded() const { return aspiLibraryHandle_; }
  // How a person finds the drive at SelectedDrive: its device node when the transport has one,
  // else its adapter and target ("adapter 0, target 1").
  std::string SelectedDriveName() const;
  // The device node of the drive at SelectedDrive ("/dev/sg1"); empty when the transport has none.
  std::string SelectedDriveNode() const;
  // Every device the transport enumerated, in scan order (also those DriveTable leaves out).
  const std::vector<DeviceId>& Devices() const { return devices_; }

  // Request execution.
  void PrepareRequest();
  bool ExecuteRequest();
  bool SetTargetTimeout(uint32_t seconds);
  // The time-out (seconds) the transport uses for a target: its last accepted setting, or
  // CommandTimeout before any.
  uint32_t TimeoutInEffect(uint16_t address) const;

  // The command set. Each returns true when the command completed without error.
  bool Inquiry(uint8_t length, uint8_t control);
  bool TestUnitReady();
  bool VendorProbe(uint32_t length);
  bool VendorWritePage(uint32_t length, uint16_t page);
  bool VendorReadPage(uint16_t page);
  bool VendorCommit(uint8_t parameter);
  bool VendorWriteBlock(uint32_t address, uint32_t length);
  bool WriteBuffer(uint8_t mode, uint8_t bufferId, uint32_t offset, uint32_t length, uint8_t control);
  // WRITE BUFFER with CDB bytes 1..5 given as they are (the code bytes where the offset would be).
  bool WriteBufferRaw(uint8_t mode, uint8_t bufferId, uint8_t byte3, uint8_t byte4, uint8_t byte5, uint32_t length,
                      uint8_t control);
  // True when the last command completed with good status and moved at least its first `bytes`
  // bytes into TransferBuffer. A decision about a drive reads only such data: a failed or short
  // read leaves whatever the buffer held before, often another drive's answer.
  bool LastReadDelivered(uint32_t bytes) const;
  // The reads a decision depends on: true only when they also delivered that data (an INQUIRY's
  // first `needed` bytes, the whole page).
  bool InquiryDelivering(uint8_t length, uint8_t control, uint32_t needed) {
    return Inquiry(length, control) && LastReadDelivered(needed);
  }
  bool VendorReadWholePage(uint16_t page);

  // Appends one line per command to this file (flushed per line). False when it cannot be opened.
  bool OpenTrace(const std::string& path);
  // Takes an already opened trace stream (closed with the layer). A line that cannot be written
  // is reported once on stderr; it never changes what is sent.
  void AttachTrace(std::FILE* file, const std::string& path);
  // A line "# TEXT" in the trace (not a command), when a trace is open.
  void TraceNote(const std::string& text);

  // Starts the worker of a long command; false when no thread can be created.
  // Tests replace it to see that path.
  using ThreadStarter = std::function<bool(std::thread& thread, std::function<void()> body)>;
  static bool StartStdThread(std::thread& thread, std::function<void()> body);
  ThreadStarter StartThread = StartStdThread;

  // State (names as the tool has always had them).
  std::array<uint8_t, kTransferBufferSize> TransferBuffer{};
  CommandRequest Request;
  std::array<uint8_t, kSenseDataSize> SenseData{};
  bool LongCommandMode = false;
  bool FirstCommandPending = true;
  bool WorkerFailed = false;
  TransportResult LastResult;  // how the last command ended, as the transport reported it
  std::array<uint16_t, kMaxDrives> DriveTable{};
  uint8_t DriveCount = 0;
  uint8_t SelectedDrive = 0;

 private:
  // A fresh request with its direction, transfer length and operation code; gives the CDB.
  uint8_t* Begin(uint8_t opcode, Direction direction, uint32_t length);
  // The same for the vendor command group: F3 0F and the subcommand in byte 2.
  uint8_t* BeginVendor(uint8_t subcommand, Direction direction, uint32_t length);
  bool ExecuteShort();
  bool ExecuteLong();
  // Sends Request through the transport, records its completion and writes the trace line.
  bool Send();
  // The worker of a long command: sends the request; touches neither the window nor SenseData.
  void CommandWorker();
  void TraceCommand(const TransportRequest& sent, const TransportResult& result);

  Transport& transport_;
  Feedback& feedback_;
  ProgressState& progress_;
  System& system_;
  const uint32_t& commandTimeout_;
  bool aspiLibraryHandle_ = false;
  bool requestAddressable_ = false;  // SelectedDrive named a DriveTable slot
  bool lastOk_ = false;               // the last request was sent and completed with good status
  uint32_t lastMoved_ = 0;            // bytes it moved (its length less the residual)
  std::string openWarning_;           // why some devices could not be used
  std::vector<DeviceId> devices_;     // what the transport enumerated, in scan order
  std::map<uint16_t, uint32_t> timeouts_;  // accepted settings per DriveAddress
  void WriteTraceLine(const std::string& line);
  std::FILE* trace_ = nullptr;
  std::string tracePath_;
  bool traceFailed_ = false;
};

}  // namespace trevlomax
