/*
 * Runs a Java driver class in a child JVM whose stdin and stdout are two pipes, and exchanges one
 * text line per command. The constructor checks for the jar, then forks and execs java. It then
 * sends "warm 0" and expects "ok". On any failure it stores the reason and leaves to_ null, so
 * Running() is false and Ask returns empty. The destructor closes to_ first, so the driver reads
 * end of input, and then waits for the child.
 */
#include "jlha_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace trevlomax::bench {

namespace {
constexpr const char* kJlhaJar = "/usr/share/java/jlha.jar";
}

JlhaProcess::JlhaProcess(const std::vector<std::string>& inputs) {
  if (!std::filesystem::is_regular_file(kJlhaJar)) {
    why_ = std::string(kJlhaJar) + " is missing (package libjlha-java)";
    return;
  }
  std::vector<std::string> args = {"java", "-cp", kJlhaJar, TREVLOMAX_JLHA_BENCH};
  args.insert(args.end(), inputs.begin(), inputs.end());
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) {
    why_ = "no pipe for java";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(down[0], 0);
    dup2(up[1], 1);
    close(down[0]);
    close(down[1]);
    close(up[0]);
    close(up[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("java", argv.data());
    // _exit leaves the child without running the parent's exit handlers or flushing its copied
    // stdio buffers; 127 is the status when java cannot be exec'd.
    _exit(127);
  }
  close(down[0]);
  close(up[1]);
  to_ = fdopen(down[1], "w");
  from_ = fdopen(up[0], "r");
  if (Ask("warm 0") != "ok") {
    why_ = "java did not start the jLHA driver";
    if (to_) fclose(to_);
    to_ = nullptr;
  }
}

JlhaProcess::~JlhaProcess() {
  if (to_) fclose(to_);  // end of input ends the driver
  if (from_) fclose(from_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

std::string JlhaProcess::Ask(const std::string& command) {
  if (!to_ || !from_) return "";
  fprintf(to_, "%s\n", command.c_str());
  fflush(to_);
  std::string answer;
  for (int c; (c = fgetc(from_)) != EOF && c != '\n';) answer.push_back(static_cast<char>(c));
  return answer;
}

}  // namespace trevlomax::bench
