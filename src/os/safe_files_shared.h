#pragma once
// What the safe files do alike on every platform (safe_files_shared.cpp), and the few calls each
// platform gives them (posix/safe_files.cpp, win32/safe_files.cpp). Not for callers: they take
// os/safe_files.h.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trevlomax::safe_files {

// "cannot write PATH: REASON"
std::string CannotWrite(const std::string& path, const std::string& reason);

// One write of at most `size` bytes, retried when interrupted: how many were written, or -1
// with errno set.
int64_t WriteSome(int fd, const uint8_t* data, size_t size);
// Puts what a flushed stream wrote on the disk: 0, or the error number it failed with.
int SyncStream(std::FILE* file);
// The reason a failed CloseChecked gives, from the error number saved (0 when there was none).
std::string CloseFailureReason(int savedError);

// One read of at most `room` bytes: how many were read (0 at the end), or -1 with `reason` set.
using ReadSome = std::function<int64_t(uint8_t* into, size_t room, std::string& reason)>;
// The contents of a regular file of `size` bytes read through `readSome`, or nothing with
// `error` set when it is larger than `maxSize`, a read fails, or the size changed meanwhile.
std::optional<std::vector<uint8_t>> ReadKnownSize(const std::string& path, uint64_t size, size_t maxSize,
                                                  const ReadSome& readSome, std::string& error);

}  // namespace trevlomax::safe_files
