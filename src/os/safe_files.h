#pragma once
// Files the tools write and read, safe in a directory other users can write to.
// Writing never follows a symbolic link at the named path, never reuses a file that is not a
// regular file of our own with a single link, and gives files 0644 (or 0755) whatever the umask.
// Reading takes regular files only, up to a known size. Every failure is a message that names
// the path and the reason; nothing here throws.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace trevlomax {

inline constexpr mode_t kFileMode = 0644;
inline constexpr mode_t kExecutableMode = 0755;
inline constexpr mode_t kDirectoryMode = 0755;

enum class WriteOpen {
  kEmpty,   // created, or an existing file of ours emptied
  kAppend,  // created, or appended to an existing file of ours
};

// A descriptor open for writing, or -1 with `error` set ("cannot write PATH: REASON").
int OpenForWriting(const std::string& path, WriteOpen how, std::string& error, mode_t mode = kFileMode);
// The same as a stdio stream (closed by the caller with CloseChecked).
std::FILE* OpenStreamForWriting(const std::string& path, WriteOpen how, std::string& error);

// The whole buffer, retrying short writes and interruptions. False with `error` on failure.
bool WriteAll(int fd, const void* data, size_t size, const std::string& path, std::string& error);
// Flushes, syncs and closes a stream; false with `error` when any of it failed.
bool CloseChecked(std::FILE* file, const std::string& path, std::string& error);

// Puts `data` at `path` in one step: a fresh temporary in the same directory, written, synced
// and renamed over the target, so that the target is either the old file or the whole new one.
// Only a regular file is replaced. An existing FIFO or character device (/dev/null) is written
// in place, opened without creating or truncating; a FIFO nobody reads is refused rather than
// waited on. A symbolic link, directory, socket or block device is refused, naming what it is.
bool ReplaceFile(const std::string& path, const void* data, size_t size, mode_t mode, std::string& error);
// True when `path` (not followed if it is a link) is a FIFO or character device, which ReplaceFile
// writes in place; always false on Windows.
bool IsFifoOrCharacterDevice(const std::string& path);

// Creates a directory with its missing parents, each 0755; true when it exists as a directory.
// On Linux each component is reached from "/" without following a link; the folder itself must
// be the user's own and writable by nobody else; a folder above it may also be root's, and
// writable by others only with the sticky bit (/tmp). A refusal names the component and why.
bool MakeDirectories(const std::string& path, std::string& error);

// folder/name opened as OpenStreamForWriting does, with `folder` reached as MakeDirectories
// checks it (without creating anything), so that no link on the way can send the file elsewhere.
std::FILE* OpenStreamInFolder(const std::string& folder, const std::string& name, WriteOpen how, std::string& error);

// The contents of a regular file of at most `maxSize` bytes; refuses directories, FIFOs,
// devices, sockets and kernel pseudo-files ("not a regular file") without blocking on them.
std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, size_t maxSize, std::string& error);

// Descriptors 0, 1 and 2 that are closed at start are opened on /dev/null, so that no file
// opened later takes their place and receives the prompts. Call before anything is opened.
void ReopenClosedStandardDescriptors();

}  // namespace trevlomax
