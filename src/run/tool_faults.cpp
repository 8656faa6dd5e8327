/*
 * Wraps a session's thread starter and decode-window allocator so that only the nth call fails and
 * every other call goes through to the replaced function.
 */
#include "run/tool_faults.h"

#include <memory>

namespace trevlomax {

void ApplyToolFaults(const ToolFaultPoints& faults, Session& session) {
  if (faults.threadStart != 0) {
    // Shared counter, so every copy of the wrapper counts together.
    auto starts = std::make_shared<uint32_t>(0);
    CommandLayer::ThreadStarter real = session.command.StartThread;
    const uint32_t nth = faults.threadStart;
    session.command.StartThread = [starts, real, nth](std::thread& thread, std::function<void()> body) {
      if (++*starts == nth) return false;
      return real(thread, std::move(body));
    };
  }
  if (faults.decodeWindow != 0) {
    auto windows = std::make_shared<uint32_t>(0);
    auto real = session.decoder.AllocateWindow;
    const uint32_t nth = faults.decodeWindow;
    session.decoder.AllocateWindow = [windows, real, nth](uint32_t size) -> std::unique_ptr<uint8_t[]> {
      // Also yields nullptr when no allocator was set.
      if (++*windows == nth || !real) return nullptr;
      return real(size);
    };
  }
}

}  // namespace trevlomax
