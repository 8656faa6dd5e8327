/*
 * Holds at most one open file for the exit code and writes the code to it once. Each opening call
 * opens its file with WriteOpen::kEmpty and hands it to Replace, which closes the file held
 * before. Write then records the code and closes the file.
 */
#include "report/exit_code_log.h"

#include <iostream>
#include <utility>

#include "os/safe_files.h"

namespace trevlomax {

std::filesystem::path ExitCodeLogFolder(const std::filesystem::path& root) {
  return root / "kt" / "bin" / "logs";
}

// Closes any file still held without writing a code to it.
ExitCodeLog::~ExitCodeLog() { Replace(nullptr, ""); }

void ExitCodeLog::Replace(std::FILE* file, std::string path) {
  if (file_) std::fclose(file_);
  file_ = file;
  path_ = std::move(path);
}

bool ExitCodeLog::Open(const std::string& path, std::string& error) {
  std::FILE* file = OpenStreamForWriting(path, WriteOpen::kEmpty, error);
  if (!file) return false;
  Replace(file, path);
  return true;
}

bool ExitCodeLog::OpenOutfile(std::string& error) { return Open(kOutfileName, error); }

bool ExitCodeLog::PrepareFolder(const std::filesystem::path& folder, std::string& error) {
  return MakeDirectories(folder.string(), error);
}

bool ExitCodeLog::OpenLogFile(const std::filesystem::path& folder, std::string& error) {
  std::FILE* file = OpenStreamInFolder(folder.string(), kExitCodeLogFile, WriteOpen::kEmpty, error);
  if (!file) return false;
  Replace(file, (folder / kExitCodeLogFile).string());
  return true;
}

bool ExitCodeLog::Write(int32_t exitCode) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  // With no file held there is nothing to record, and that counts as success.
  if (!file_) return true;
  // The file is taken out under the lock, so a second Write finds none and the code is written
  // only once.
  std::FILE* file = std::exchange(file_, nullptr);
  const bool printed = std::fprintf(file, "%d \n", exitCode) > 0;
  // On the disk before anything else happens: a reboot may follow.
  std::string error;
  const bool closed = CloseChecked(file, path_, error);
  // A failed print with a successful close still needs its own reason for the message below.
  if (!printed && closed) error = "cannot write " + path_;
  if (printed && closed) return true;
  std::cerr << "trevlomax: the exit code " << exitCode << " was not recorded: " << error << "\n";
  return false;
}

}  // namespace trevlomax
