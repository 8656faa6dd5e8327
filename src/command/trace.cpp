// The command trace: one line per command, flushed at once so that a trace survives a crash.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "command/command_layer.h"
#include "command/trace_format.h"

namespace trevlomax {

// Opened for appending, so several runs add to one trace; when the open fails, any trace already
// attached stays in use.
bool CommandLayer::OpenTrace(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return false;
  AttachTrace(file, path);
  return true;
}

void CommandLayer::AttachTrace(std::FILE* file, const std::string& path) {
  // Only one file is held at a time, and the failure flag is reset so the new file gets its own
  // first error message.
  if (trace_ != nullptr) std::fclose(trace_);
  trace_ = file;
  tracePath_ = path;
  traceFailed_ = false;
}

void CommandLayer::WriteTraceLine(const std::string& line) {
  if (trace_ == nullptr) return;
  // Cleared so the message reports this write's error rather than one left by an earlier call.
  errno = 0;
  // Each line is flushed at once, so a trace survives a crash.
  if (std::fputs(line.c_str(), trace_) >= 0 && std::fflush(trace_) == 0) return;
  // Only the first failure per file is reported, so a full disk does not print one message per
  // command.
  if (traceFailed_) return;
  traceFailed_ = true;
  std::cerr << "trevlomax: cannot write the trace file " << tracePath_ << ": "
            << (errno ? std::strerror(errno) : "write error") << "\n";
}

void CommandLayer::TraceNote(const std::string& text) {
  if (trace_ == nullptr) return;
  WriteTraceLine("# " + text + "\n");
}

void CommandLayer::TraceCommand(const TransportRequest& sent, const TransportResult& result) {
  if (trace_ == nullptr) return;
  WriteTraceLine(FormatTraceLine(TraceEntryOf(sent, result, Request.senseArea)) + "\n");
}

}  // namespace trevlomax
