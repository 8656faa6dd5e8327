// The request record, the per-target time-outs and the one place a request reaches the transport.
#include "command/command_layer.h"

#include <cstring>
#include <system_error>

namespace trevlomax {

CommandLayer::CommandLayer(Transport& transport, Feedback& feedback, ProgressState& progress, System& system,
                           const uint32_t& commandTimeout)
    : transport_(transport),
      feedback_(feedback),
      progress_(progress),
      system_(system),
      commandTimeout_(commandTimeout) {}

// The transport is released before the trace file is closed.
CommandLayer::~CommandLayer() {
  ReleaseTransport();
  if (trace_ != nullptr) std::fclose(trace_);
}

// Only std::system_error (no thread could be started) becomes false; any other exception still
// propagates.
bool CommandLayer::StartStdThread(std::thread& thread, std::function<void()> body) {
  try {
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

DriveClaim CommandLayer::ClaimSelectedDrive(std::string& detail) {
  detail.clear();
  // With no transport open or no valid selection, Exclusive is reported because no command would
  // reach a drive.
  if (!aspiLibraryHandle_ || SelectedDrive >= DriveCount) return DriveClaim::Exclusive;  // nothing is sent anyway
  return transport_.ClaimForUpdate(DriveTable[SelectedDrive], detail);
}

void CommandLayer::ReleaseTransport() {
  if (aspiLibraryHandle_) transport_.Release();
  aspiLibraryHandle_ = false;
}

// Each request starts with a zeroed CDB, no transfer and the Pending state.
void CommandLayer::PrepareRequest() {
  // The sense area survives: a failure without new sense bytes leaves the last ones.
  std::memset(Request.cdb, 0, sizeof Request.cdb);
  Request.direction = Direction::None;
  Request.length = 0;
  Request.status = CommandRequest::Status::Pending;
  // An index of kMaxDrives or more gets address 0 and is marked not addressable.
  requestAddressable_ = SelectedDrive < kMaxDrives;
  Request.address = requestAddressable_ ? DriveTable[SelectedDrive] : 0;
}

// A per-address time-out set through SetTargetTimeout overrides the default commandTimeout.
uint32_t CommandLayer::TimeoutInEffect(uint16_t address) const {
  auto it = timeouts_.find(address);
  return it == timeouts_.end() ? commandTimeout_ : it->second;
}

// The time-out is stored only when the transport accepts it. A refusal shows a status text and
// keeps the previous value.
bool CommandLayer::SetTargetTimeout(uint32_t seconds) {
  if (transport_.SetTimeout(Request.address, seconds)) {
    timeouts_[Request.address] = seconds;
    return true;
  }
  feedback_.SetStatusText(command_text::TimeoutSetFail);
  return false;
}

bool CommandLayer::Send() {
  TransportRequest out;
  out.address = Request.address;
  std::memcpy(out.cdb, Request.cdb, sizeof out.cdb);
  out.direction = Request.direction;
  out.length = Request.length;
  out.buffer = TransferBuffer.data();
  out.timeoutSeconds = TimeoutInEffect(Request.address);
  const TransportResult result = transport_.Execute(out, Request.senseArea);
  LastResult = result;
  lastOk_ = result.ok;
  // A negative residual counts as 0. For example, length 2048 with residual 512 moves 1536 bytes,
  // and a residual of 4096 moves 0.
  const int64_t residual = result.residual < 0 ? 0 : int64_t{result.residual};
  lastMoved_ = residual >= int64_t{out.length} ? 0u : static_cast<uint32_t>(int64_t{out.length} - residual);
  Request.status = result.ok ? CommandRequest::Status::Completed : CommandRequest::Status::Failed;
  TraceCommand(out, result);
  return result.ok;
}

std::string CommandLayer::SelectedDriveNode() const {
  if (SelectedDrive >= DriveCount || SelectedDrive >= kMaxDrives) return {};
  return transport_.NodeName(DriveTable[SelectedDrive]);
}

std::string CommandLayer::SelectedDriveName() const {
  if (SelectedDrive >= DriveCount || SelectedDrive >= kMaxDrives) return "no drive";
  const uint16_t address = DriveTable[SelectedDrive];
  const std::string node = transport_.NodeName(address);
  // The high byte of the address is the adapter and the low byte the target, e.g. 0x0103 gives
  // "adapter 1, target 3".
  const std::string where = "adapter " + std::to_string(address >> 8) + ", target " + std::to_string(address & 0xFF);
  // The node name comes first with the location in parentheses, or the location alone when there
  // is no node.
  return node.empty() ? where : node + " (" + where + ")";
}

}  // namespace trevlomax
