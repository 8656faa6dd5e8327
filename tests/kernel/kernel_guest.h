#pragma once
// Boots Debian's kernel in qemu with a payload and collects what the payload left in /out.
// The kernel package is fetched and prepared once (prepare-kernel.sh keeps it in a cache);
// every boot is a fresh machine. Without qemu or the kernel the tests skip, except in CI
// (CI=true), where a missing piece is a failure: the test must not pass by not running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace trevlomax::kernel {

namespace fs = std::filesystem;

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::string(ci) != "false" && std::string(ci) != "0";
}

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The drive list's text with each drive's node ("/dev/sg0", "emulated:0:0") left out.
inline std::string WithoutNodes(const std::string& listing) {
  std::string out;
  for (const std::string& line : Lines(listing)) {
    const bool addressLine = line.size() > 6 && line.compare(4, 2, "  ") == 0 && line[0] != ' ';
    out += (addressLine ? line.substr(0, 4) : line) + "\n";
  }
  return out;
}

// What a boot brought back. `ok` is false when the guest sent no results (boot failure,
// hang, time-out); `log` then tells why.
struct GuestRun {
  bool ok = false;
  fs::path out;
  std::string log;
  std::string File(const std::string& name) const { return ReadText(out / name); }
  bool Has(const std::string& name) const { return fs::exists(out / name); }
};

class KernelGuestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingHostTool();
    if (!missing.empty()) Unavailable(missing);
    if (IsSkipped() || HasFatalFailure()) return;
    const auto prep = testing::RunCommand("bash " + Script("prepare-kernel.sh") + " " +
                                          testing::Quote(fs::path(TREVLOMAX_KERNEL_WORK) / "kernel-cache") +
                                          " 2>&1");
    const auto newline = prep.out.find_last_of('\n', prep.out.size() - 2);
    kernel_ = prep.out.substr(newline == std::string::npos ? 0 : newline + 1);
    while (!kernel_.empty() && kernel_.back() == '\n') kernel_.pop_back();
    if (prep.status != 0 || !fs::exists(fs::path(kernel_) / "ready"))
      Unavailable("the kernel package could not be prepared:\n" + prep.out);
  }

  // A directory of this test's own beside the payload, made fresh.
  fs::path WorkDir(const std::string& name) {
    const fs::path dir = RunDir() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }

  // A fresh payload directory for this test; the caller puts run.sh and its files there.
  fs::path Payload() {
    const fs::path dir = RunDir() / "payload";
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }

  GuestRun Boot(const fs::path& payload, int timeoutSeconds = 600, int memoryMb = 0) {
    GuestRun run;
    run.out = RunDir() / "out";
    const std::string memory = memoryMb > 0 ? "TREVLOMAX_GUEST_MEMORY=" + std::to_string(memoryMb) + " " : "";
    const auto r = testing::RunCommand(memory + "bash " + Script("boot-guest.sh") + " " + testing::Quote(kernel_) + " " +
                                       testing::Quote(payload) + " " + testing::Quote(run.out) + " " +
                                       std::to_string(timeoutSeconds) + " 2>&1");
    run.ok = r.status == 0;
    run.log = r.out;
    return run;
  }

 private:
  static std::string Script(const std::string& name) {
    return testing::Quote(fs::path(TREVLOMAX_KERNEL_SCRIPTS) / name);
  }

  static std::string MissingHostTool() {
    for (const char* tool : {"qemu-system-x86_64", "busybox", "cpio", "depmod", "dpkg-deb", "timeout"})
      if (testing::RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1").status != 0)
        return std::string(tool) + " is not installed (bash scripts/install-deps.sh)";
    return {};
  }

  void Unavailable(const std::string& why) {
    if (InCi())
      FAIL() << "kernel test cannot run in CI: " << why;
    else
      GTEST_SKIP() << "kernel test skipped: " << why;
  }

  fs::path RunDir() const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(TREVLOMAX_KERNEL_WORK) / "runs" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::create_directories(dir);
    return dir;
  }

  std::string kernel_;
};

}  // namespace trevlomax::kernel
