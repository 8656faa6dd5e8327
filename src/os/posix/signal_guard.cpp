#include "os/signal_guard.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace trevlomax {

namespace {

// Every signal that would end (or stop) the process and can be caught. Left to the kernel:
// SIGKILL and SIGSTOP, which cannot be caught, and the signals of a fault in this process
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT), which cannot be deferred.
sigset_t TakenSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                SIGIO, SIGXCPU}) {
    sigaddset(&set, s);
  }
#ifdef SIGSTKFLT
  sigaddset(&set, SIGSTKFLT);
#endif
#ifdef SIGPWR
  sigaddset(&set, SIGPWR);
#endif
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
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
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
    case SIGIO: return "SIGIO";
    case SIGXCPU: return "SIGXCPU";
#ifdef SIGSTKFLT
    case SIGSTKFLT: return "SIGSTKFLT";
#endif
#ifdef SIGPWR
    case SIGPWR: return "SIGPWR";
#endif
    default: break;
  }
  // Not constants in glibc, so outside the switch.
  if (signal == SIGRTMIN) return "SIGRTMIN";
  if (signal > SIGRTMIN && signal <= SIGRTMAX) return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  return "signal " + std::to_string(signal);
}

SignalGuard::SignalGuard() {
  ::signal(SIGPIPE, SIG_IGN);
  // A file over the size limit (ulimit -f) makes that write fail, which is reported where it happens.
  ::signal(SIGXFSZ, SIG_IGN);
  const sigset_t set = TakenSignals();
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
    const int32_t code = phase_ == Phase::Before ? 128 + signal : exitAfter_;
    EndRunNow(signal, code);
  }
}

}  // namespace trevlomax
