#pragma once
// Where the exit code is written at the end of a run: "outfile" for "/lfo", or the exit-code
// log file in the log folder when the package asks for it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace trevlomax {

// The log folder under a root ("/" in a real run): root/kt/bin/logs.
std::filesystem::path ExitCodeLogFolder(const std::filesystem::path& root);

class ExitCodeLog {
 public:
  ExitCodeLog() = default;
  ~ExitCodeLog();
  ExitCodeLog(const ExitCodeLog&) = delete;
  ExitCodeLog& operator=(const ExitCodeLog&) = delete;

  // "/lfo": opens "outfile" in the current directory so that it exists and is empty.
  void OpenOutfile();
  // True when the folder exists or could be created with its missing parents.
  static bool PrepareFolder(const std::filesystem::path& folder);
  // Opens folder/cpeExitCode.txt emptied; replaces a stream opened before.
  void OpenLogFile(const std::filesystem::path& folder);
  // Writes "%d \n" and closes the stream; nothing when no stream is open. Once only, also when
  // the end of the run and a signal's watcher both come here.
  void Write(int32_t exitCode);

 private:
  std::mutex writeMutex_;
  void Replace(std::FILE* file);
  std::FILE* file_ = nullptr;
};

}  // namespace trevlomax
