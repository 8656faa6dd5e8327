#pragma once
// Where the exit code is written at the end of a run: "outfile" for "/lfo", or the exit-code
// log file in the log folder when the package asks for it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace trevlomax {

// The files' names, as scripts know them: "outfile" in the current directory, cpeExitCode.txt in
// the log folder.
inline constexpr const char* kOutfileName = "outfile";
inline constexpr const char* kExitCodeLogFile = "cpeExitCode.txt";

// The log folder under a root ("/" in a real run): root/kt/bin/logs.
std::filesystem::path ExitCodeLogFolder(const std::filesystem::path& root);

// Every file is opened without following a symbolic link and only when it is a regular file of
// ours (src/os/safe_files.h); every failure comes back as a message naming the path.
class ExitCodeLog {
 public:
  ExitCodeLog() = default;
  ~ExitCodeLog();
  ExitCodeLog(const ExitCodeLog&) = delete;
  ExitCodeLog& operator=(const ExitCodeLog&) = delete;

  // "/lfo": opens "outfile" in the current directory so that it exists and is empty.
  bool OpenOutfile(std::string& error);
  // True when the folder exists or could be created with its missing parents (0755 each), reached
  // without a link or a folder other users can change on the way (MakeDirectories).
  static bool PrepareFolder(const std::filesystem::path& folder, std::string& error);
  // Opens folder/cpeExitCode.txt emptied, the folder reached the same way again; replaces a
  // stream opened before.
  bool OpenLogFile(const std::filesystem::path& folder, std::string& error);
  // Writes "%d \n", syncs and closes the stream; true when that all worked or no stream is open.
  // A failure is reported on stderr, naming the file and the code that was not recorded. Once
  // only, also when the end of the run and a signal's watcher both come here.
  bool Write(int32_t exitCode);

 private:
  std::mutex writeMutex_;
  bool Open(const std::string& path, std::string& error);
  void Replace(std::FILE* file, std::string path);
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace trevlomax
