/*
 * Holds what safe file reading and writing do the same on every platform, while each platform
 * supplies WriteSome, SyncStream, CloseFailureReason and the ReadSome callback. ReadKnownSize
 * loops those reads into one buffer and checks the byte count, WriteAll loops WriteSome until
 * every byte is out, and CloseChecked flushes, syncs and closes a stream. Every failure comes back
 * as false or nothing, with a message in the caller's `error`.
 */
#include "os/safe_files_shared.h"

#include <cerrno>
#include <cstring>

#include "os/safe_files.h"

namespace trevlomax {

namespace safe_files {

std::string CannotWrite(const std::string& path, const std::string& reason) {
  return "cannot write " + path + ": " + reason;
}

std::optional<std::vector<uint8_t>> ReadKnownSize(const std::string& path, uint64_t size, size_t maxSize,
                                                  const ReadSome& readSome, std::string& error) {
  if (size > maxSize) {
    error = "cannot read " + path + ": too large (" + std::to_string(size) + " bytes, at most " +
            std::to_string(maxSize) + ")";
    return std::nullopt;
  }
  // One byte more than the size asks, so that a file growing under us is noticed.
  std::vector<uint8_t> data(static_cast<size_t>(size) + 1);
  size_t got = 0;
  for (;;) {
    std::string reason;
    const int64_t n = readSome(data.data() + got, data.size() - got, reason);
    if (n < 0) {
      error = "cannot read " + path + ": " + reason;
      return std::nullopt;
    }
    got += static_cast<size_t>(n);
    // Stops at the end of the file or once the buffer is full. With size 10, the buffer holds 11,
    // so an 11th byte shows the file grew.
    if (n == 0 || got == data.size()) break;
  }
  // Also catches a file that shrank: with size 10, 8 bytes then end gives 8.
  if (got != static_cast<size_t>(size)) {
    error = "cannot read " + path + ": it changed while it was read";
    return std::nullopt;
  }
  data.resize(got);
  return data;
}

}  // namespace safe_files

bool WriteAll(int fd, const void* data, size_t size, const std::string& path, std::string& error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const int64_t n = safe_files::WriteSome(fd, bytes, size);
    // A write of 0 would loop forever, so it counts as failure.
    if (n <= 0) {
      error = safe_files::CannotWrite(path, n < 0 ? std::strerror(errno) : "nothing was written");
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CloseChecked(std::FILE* file, const std::string& path, std::string& error) {
  bool ok = std::fflush(file) == 0 && !std::ferror(file);
  // Only the first failure's error number is kept.
  int saved = ok ? 0 : errno;
  if (ok) {
    if (const int synced = safe_files::SyncStream(file); synced != 0) {
      ok = false;
      saved = synced;
    }
  }
  // fclose runs even after a failure so the stream is always released, but its error counts only
  // when nothing failed before.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) error = safe_files::CannotWrite(path, safe_files::CloseFailureReason(saved));
  return ok;
}

}  // namespace trevlomax
