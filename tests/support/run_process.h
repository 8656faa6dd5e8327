#pragma once
// Runs a command line through the shell and captures its standard output and exit status.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/files.h"

namespace trevlomax::testing {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
};

inline ProcessResult RunCommand(const std::string& command) {
  ProcessResult r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = ::pclose(p);
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  return r;
}

// Appended piece by piece: "'" + s + "'" trips GCC 12's -Wrestrict at -O3 (a false overlap
// inside the library's insert-at-front).
inline std::string Quote(const std::filesystem::path& p) {
  std::string quoted(1, '\'');
  quoted += p.string();
  quoted += '\'';
  return quoted;
}

}  // namespace trevlomax::testing
