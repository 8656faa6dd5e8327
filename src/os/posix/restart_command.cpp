/*
 * Runs a command such as the reboot request without a shell. Spawn builds a null-terminated
 * argument array, and posix_spawnp starts it with an empty signal mask and every signal at its
 * default action. RunWithCleanSignals waits for the child and turns any failure into one sentence.
 * RequestRestart prints that sentence on the error stream.
 */
#include "os/posix/restart_command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace trevlomax {

namespace {

std::string Joined(const std::vector<std::string>& argv) {
  std::string text;
  // Puts a space only between words, so {"systemctl", "reboot"} reads "systemctl reboot".
  for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
  return text;
}

// The child must not keep the signals the run holds blocked, nor SIGPIPE and SIGXFSZ ignored.
int Spawn(const std::vector<std::string>& argv, pid_t& pid) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  // When init fails there is no attribute object to destroy, so the code returns straight away.
  if (const int rc = posix_spawnattr_init(&attr); rc != 0) return rc;
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  int rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all);
  // Without these flags, posix_spawn ignores the mask and default set chosen above.
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // posix_spawnp looks up argv[0] in PATH; the child gets the current environment.
  if (rc == 0) rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc;
}

}  // namespace

std::string RunWithCleanSignals(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return "no command";
  pid_t pid = -1;
  const int rc = Spawn(argv, pid);
  if (rc == ENOENT) return argv[0] + " was not found";
  if (rc != 0) return argv[0] + " could not be started: " + std::strerror(rc);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return "waiting for " + argv[0] + " failed: " + std::strerror(errno);
  // Success returns empty text, and then RequestRestart prints nothing.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status)) return Joined(argv) + " ended with exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return Joined(argv) + " was ended by signal " + std::to_string(WTERMSIG(status));
  return Joined(argv) + " ended abnormally";
}

void RequestRestart(const std::vector<std::string>& argv, std::ostream& err) {
  const std::string why = RunWithCleanSignals(argv);
  if (why.empty()) return;
  err << "trevlomax: the computer could not be restarted (" << why << "); restart it yourself\n";
  err.flush();
}

}  // namespace trevlomax
