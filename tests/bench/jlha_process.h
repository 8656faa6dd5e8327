#pragma once
// jLHA's encoder in its own long-lived JVM (tests/tools/JlhaBench.java), driven one command at a
// time so that its rounds interleave with ours.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

namespace trevlomax::bench {

class JlhaProcess {
 public:
  // Starts java on the input files; Running() is false (and Why() says why) when it cannot.
  explicit JlhaProcess(const std::vector<std::string>& inputs);
  ~JlhaProcess();
  JlhaProcess(const JlhaProcess&) = delete;
  JlhaProcess& operator=(const JlhaProcess&) = delete;

  bool Running() const { return to_ != nullptr; }
  const std::string& Why() const { return why_; }
  // One command line; its one-line answer, or empty when the process is gone.
  std::string Ask(const std::string& command);

 private:
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
  pid_t pid_ = -1;
  std::string why_;
};

}  // namespace trevlomax::bench
