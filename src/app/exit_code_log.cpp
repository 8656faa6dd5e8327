/*
 * Writes one exit code as a single line to one held file, either "outfile" in the current
 * directory or the log under root/kt/bin/logs. Each open closes the file held before, and Write
 * closes the file after its line.
 */
#include "app/exit_code_log.h"

#include <unistd.h>

#include <system_error>

#include "app/window_texts.h"

namespace trevlomax {

std::filesystem::path ExitCodeLogFolder(const std::filesystem::path& root) {
  return root / "kt" / "bin" / "logs";
}

ExitCodeLog::~ExitCodeLog() { Replace(nullptr); }

void ExitCodeLog::Replace(std::FILE* file) {
  if (file_) std::fclose(file_);
  file_ = file;
}

void ExitCodeLog::OpenOutfile() {
  std::error_code ec;
  const bool exists = std::filesystem::exists(window_text::kOutfileName, ec);
  Replace(std::fopen(window_text::kOutfileName, exists ? "w+" : "w"));
}

// Any error left in ec is ignored; the result comes from the final directory check alone.
bool ExitCodeLog::PrepareFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

void ExitCodeLog::OpenLogFile(const std::filesystem::path& folder) {
  Replace(std::fopen((folder / window_text::kExitCodeLogFile).c_str(), "wt"));
}

// The mutex and the close at the end mean two callers write at most one line: the second one finds
// no file and returns. For example, 3010 is written as "3010 \n".
void ExitCodeLog::Write(int32_t exitCode) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  if (!file_) return;
  std::fprintf(file_, "%d \n", exitCode);
  // On the disk before anything else happens: a reboot may follow.
  std::fflush(file_);
  ::fsync(::fileno(file_));
  Replace(nullptr);
}

}  // namespace trevlomax
