// ExecuteRequest: the short path on the calling thread, the long path on one worker thread.
#include <cstring>
#include <exception>

#include "command/command_layer.h"

namespace trevlomax {

namespace {
constexpr uint32_t kFirstCommandTimeout = 7;
constexpr uint8_t kWriteBufferOpcode = 0x3B;
constexpr uint32_t kWaitStepMs = 1000;
}  // namespace

bool CommandLayer::ExecuteRequest() {
  WorkerFailed = false;
  lastOk_ = false;
  lastMoved_ = 0;
  // A request that names no drive slot, or that would move bytes past TransferBuffer, is never
  // sent: the transport would address a stranger or read and write outside the buffer.
  if (!requestAddressable_ || Request.length > kTransferBufferSize) {
    Request.status = CommandRequest::Status::Failed;
    return false;
  }
  return LongCommandMode ? ExecuteLong() : ExecuteShort();
}

bool CommandLayer::ExecuteShort() {
  if (FirstCommandPending) {
    FirstCommandPending = false;
    SetTargetTimeout(kFirstCommandTimeout);
  } else if (Request.cdb[0] == kWriteBufferOpcode) {
    SetTargetTimeout(commandTimeout_);
  }
  const bool ok = Send();
  feedback_.ProcessEvents();
  std::memcpy(SenseData.data(), Request.senseArea, kSenseDataSize);
  return ok;
}

bool CommandLayer::ExecuteLong() {
  SetTargetTimeout(commandTimeout_);
  feedback_.SetStatusText(command_text::Update);

  Completion done;
  std::thread worker;
  // An exception on the worker would end the process at once, before the exit code is written:
  // it is carried to this thread and goes on from here after the join, as from a short command.
  std::exception_ptr thrown;
  system_.WorkerStarting();
  const bool started = StartThread(worker, [this, &done, &thrown] {
    system_.WorkerRunning();
    try {
      CommandWorker();
    } catch (...) {
      thrown = std::current_exception();
    }
    done.Signal();
    system_.WorkerEnded();
  });
  if (!started) {
    system_.WorkerEnded();  // undoes WorkerStarting: no worker will ever run
    return false;
  }

  uint32_t count = 0;
  while (!system_.WaitFor(done, kWaitStepMs)) {
    const Progress& bar = progress_.Get();
    if (bar.position < bar.maximum) {
      progress_.SetPosition(bar.position + 1);
      feedback_.SetStatusText(command_text::PleaseWait);
    } else {
      progress_.SetPosition(bar.minimum);
    }
    ++count;
    feedback_.ProcessEvents();
  }
  worker.join();
  if (thrown) std::rethrow_exception(thrown);
  feedback_.SetStatusText(command_text::Reload);
  progress_.SetEnabled(false);

  if (count > commandTimeout_) {
    // Built whole rather than assigned field by field: GCC 12 at -O3 loses track of a
    // default-constructed string's short buffer when a literal is assigned into it afterwards.
    const MessageBoxContent box{.text = command_text::TimeOut,
                             .hasCaption = true,
                             .caption = command_text::TimeOutCaption,
                             .buttons = Buttons::Ok};
    feedback_.ShowMessage(box);
    return false;
  }
  return !WorkerFailed;
}

void CommandLayer::CommandWorker() {
  if (!Send()) WorkerFailed = true;
}

bool CommandLayer::LastReadDelivered(uint32_t bytes) const {
  return lastOk_ && lastMoved_ >= bytes;
}

}  // namespace trevlomax
