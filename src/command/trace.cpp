// The command trace: one line per command, flushed at once so that a trace survives a crash.
#include "command/command_layer.h"
#include "command/trace_format.h"

namespace trevlomax {

bool CommandLayer::OpenTrace(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return false;
  if (trace_ != nullptr) std::fclose(trace_);
  trace_ = file;
  return true;
}

void CommandLayer::TraceNote(const std::string& text) {
  if (trace_ == nullptr) return;
  const std::string line = "# " + text + "\n";
  std::fputs(line.c_str(), trace_);
  std::fflush(trace_);
}

void CommandLayer::TraceCommand(uint32_t timeoutSeconds, const TransportResult& result) {
  if (trace_ == nullptr) return;
  TraceEntry entry;
  entry.address = Request.address;
  entry.cdb = Request.cdb;
  entry.direction = Request.direction;
  entry.length = Request.length;
  entry.timeoutSeconds = timeoutSeconds;
  entry.ok = result.ok;
  entry.senseDelivered = result.senseDelivered;
  entry.sense = Request.senseArea;
  entry.dataOut = TransferBuffer.data();
  const std::string line = FormatTraceLine(entry) + "\n";
  std::fputs(line.c_str(), trace_);
  std::fflush(trace_);
}

}  // namespace trevlomax
