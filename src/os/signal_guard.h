#pragma once
// Signals for the whole run. Every signal that ends or stops the process and can be caught
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
// SIGIO, SIGXCPU, SIGSTKFLT, SIGPWR, SIGRTMIN..SIGRTMAX) is blocked in every thread and taken by
// one watcher thread. SIGPIPE and SIGXFSZ are ignored, so that a closed terminal or pipe, or a
// file over the size limit, only makes writes to it fail.
//
// Before the write phase a signal ends the run at once: a line on stderr, exit code 128 + the
// signal's number in the exit-code log, and that exit status. During the write phase it is held
// for the update procedure, which ends the run at the next point where nothing is being written.
// After the write phase it ends the run at once with the exit code the write phase ended with.
//
// On Windows the console's control events take the signals' place (win32/console_guard.cpp):
// Ctrl-C, Ctrl-Break, the console window closed, logoff and shutdown, with the exit codes of
// the matching signals (130, 131, 129, 143, 143).
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <functional>
#include "core/write_phase.h"

namespace trevlomax {

class SignalGuard : public WritePhaseGuard {
 public:
  // Call on the main thread before any other thread is made: new threads inherit the mask.
  SignalGuard();
  ~SignalGuard() override;
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // How a signal that ends the run records its exit code: given the signal and the code it
  // would end with, returns the code the run ends with (the one already recorded, when the run
  // had ended before). Empty: nothing is recorded.
  using Ending = std::function<int32_t(int signal, int32_t exitCode)>;
  void SetEnding(Ending ending);

  void Begin() override;
  void End(int32_t exitCode) override;
  std::string HeldSignal() override;

 private:
  enum class Phase { Before, Writing, After };
  // Call with mutex_ held: it is never released, so no write phase can begin while the run ends.
  [[noreturn]] void EndRunNow(int signal, int32_t exitCode);
  // During the write phase: the first signal is held and said so once. Call with mutex_ held.
  void Hold(int signal);
  std::condition_variable phaseChanged_;  // End() was called
#ifdef _WIN32
 public:
  // The console's control handler comes here; true when the event is taken.
  bool OnConsoleEvent(unsigned long event);
#else
  void Watch();
#endif

  std::mutex mutex_;
  Phase phase_ = Phase::Before;
  int held_ = 0;
  int32_t exitAfter_ = 0;
  Ending ending_;
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

// "SIGINT", "SIGRTMIN+2" and so on for the signals the guard takes.
std::string SignalName(int signal);
// One write to standard error and nothing more: it may be a closed terminal.
void WriteStderrNow(const std::string& text);

}  // namespace trevlomax
