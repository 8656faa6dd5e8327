// The console's control events in the signals' place. Before the write phase an event ends the
// run at once; during it Ctrl-C and Ctrl-Break are held for the update procedure, and a closed
// console, logoff or shutdown is kept waiting in the handler until no drive is being written
// (Windows ends the process itself after its own time-out, which no program can prevent).
#include <windows.h>

#include <cstdlib>

#include "os/signal_guard.h"

namespace trevlomax {

namespace {

// The control handler has no context argument: the one guard of the run, set while it lives.
std::atomic<SignalGuard*> activeGuard{nullptr};

BOOL WINAPI OnControl(DWORD event) {
  SignalGuard* guard = activeGuard.load();
  return guard && guard->OnConsoleEvent(event) ? TRUE : FALSE;
}

// The signal that stands for the event on Linux: same names in messages, same exit codes.
int SignalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return 2;       // SIGINT
    case CTRL_BREAK_EVENT: return 3;   // SIGQUIT
    case CTRL_CLOSE_EVENT: return 1;   // SIGHUP
    default: return 15;                // SIGTERM: logoff, shutdown
  }
}

}  // namespace

void WriteStderrNow(const std::string& text) {
  DWORD written = 0;
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err && err != INVALID_HANDLE_VALUE) WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string SignalName(int signal) {
  switch (signal) {
    case 2: return "SIGINT";
    case 15: return "SIGTERM";
    case 1: return "SIGHUP";
    case 3: return "SIGQUIT";
    default: return "signal " + std::to_string(signal);
  }
}

SignalGuard::SignalGuard() {
  activeGuard = this;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

SignalGuard::~SignalGuard() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  activeGuard = nullptr;
}

bool SignalGuard::OnConsoleEvent(unsigned long event) {
  const int signal = SignalOf(event);
  std::unique_lock<std::mutex> lock(mutex_);
  if (phase_ == Phase::Writing) {
    Hold(signal);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return true;
    // Returning from a close, logoff or shutdown lets Windows end the process: wait instead.
    phaseChanged_.wait(lock, [this] { return phase_ != Phase::Writing; });
  }
  const int32_t code = phase_ == Phase::Before ? 128 + signal : exitAfter_;
  EndRunNow(signal, code);
}

}  // namespace trevlomax
