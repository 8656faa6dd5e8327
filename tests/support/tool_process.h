#pragma once
// The built tool as a child process the test can talk to and signal: started in its own folder
// with the lock and the log root there, stdin from a descriptor, stdout and stderr to files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

extern char** environ;

namespace trevlomax::testing {

// Lines of `text` that start with `prefix`.
inline int CountLines(const std::string& text, const std::string& prefix) {
  int n = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (text.compare(at, prefix.size(), prefix) == 0 && end != std::string::npos) ++n;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}

struct Tool {
  pid_t pid = -1;
  std::filesystem::path dir;
  int status = -1;  // exit status once ended; -1 when not a normal exit

  std::string Trace() const { return Slurp(dir / "trace"); }
  int Blocks() const { return CountLines(Trace(), "0000 3b05"); }
  // Waits (in short steps) until `ready` holds; false after `limit`.
  static bool WaitUntil(const std::function<bool()>& ready,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  void Wait() {
    int raw = 0;
    if (waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) status = WEXITSTATUS(raw);
  }
};

// Starts the tool in `dir` with stdin from `stdinFd`, stdout to `stdoutFd` (or the file "out"),
// stderr to the file "err"; `env` adds variables.
inline Tool StartTool(const std::filesystem::path& dir, const std::vector<std::string>& args, int stdinFd,
                      int stdoutFd = -1, const std::map<std::string, std::string>& env = {}) {
  Tool t;
  t.dir = dir;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  if (stdoutFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all = {TREVLOMAX_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = {"TREVLOMAX_LOCK_DIR=" + dir.string(), "TREVLOMAX_LOG_ROOT=" + dir.string()};
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
  for (char** e = environ; *e; ++e) {
    const std::string name(*e);
    // The console front-end: no display reaches the child.
    if (name.rfind("TREVLOMAX_", 0) == 0 || name.rfind("DISPLAY=", 0) == 0 || name.rfind("WAYLAND_DISPLAY=", 0) == 0)
      continue;
    envText.push_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn(&t.pid, TREVLOMAX_BIN, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return t;
}

}  // namespace trevlomax::testing
