/*
 * Takes the terminating signals off normal delivery and handles them on one watcher thread. The
 * watcher ends the run at once (phase Before or After) or holds the signal while a drive is being
 * written.
 */
#include "app/signal_guard.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace trevlomax {

namespace {

sigset_t TakenSignals() {
  sigset_t set;
  sigemptyset(&set);
  // These five signals are the only ones the watcher takes; all others keep their default
  // handling.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&set, s);
  return set;
}

}  // namespace

void WriteStderrNow(const std::string& text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGTSTP: return "SIGTSTP";
    default: return "signal " + std::to_string(signal);
  }
}

// Writing to a closed pipe then fails with EPIPE instead of killing the process.
SignalGuard::SignalGuard() {
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = TakenSignals();
  // The mask is set before the watcher starts, so the watcher and later threads from this one
  // inherit it and only sigwait takes these signals.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::thread([this] { Watch(); });
}

SignalGuard::~SignalGuard() {
  stopping_ = true;
  // The watcher waits in sigwait: a signal aimed at it alone wakes it.
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
}

void SignalGuard::Watch() {
  const sigset_t set = TakenSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (stopping_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (phase_ == Phase::Writing) {
      Hold(signal);
      continue;
    }
    // Before writing the code is 128 plus the signal number, e.g. SIGTERM (15) gives 143. After
    // writing it is the code given to End.
    const int32_t code = phase_ == Phase::Before ? 128 + signal : exitAfter_;
    EndRunNow(signal, code);
  }
}

}  // namespace trevlomax
