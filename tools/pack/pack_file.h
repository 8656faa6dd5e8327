#pragma once
// Package files for trevlomax-pack: a package file is the record itself
// (marker, 2 MiB slot, 38-byte trailer); an executable carries one record at its marker.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevlomax::pack {

// The six marker bytes, assembled at run time so that this tool's own binary
// does not carry the marker text as one literal.
std::string PackageMarker();

// The largest file each input may be: a package file or a tool executable that carries one,
// and a plain image.
inline constexpr size_t kMaxPackageOrExecutable = size_t{256} << 20;

// A regular file of at most `maxSize` bytes (a directory, FIFO or device is refused).
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, size_t maxSize, std::string& error);
// Replaces `path` in one step (a temporary in its directory, then renamed); 0644, or 0755 for
// an executable.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data, std::string& error,
               bool executable = false);

// True when `data` is long enough for the compressed signature and begins with it: a bare
// compressed image, as opposed to a package, an executable or a plain image.
bool StartsWithCompressedSignature(const std::vector<uint8_t>& data);

// Offsets of every occurrence of the marker.
std::vector<size_t> FindMarkers(const std::vector<uint8_t>& data);

// The package record held by a package file or an executable. Sets `error` when there is none
// or the marker is ambiguous; `offset` receives the record's offset in `data`.
std::optional<size_t> LocateRecord(const std::vector<uint8_t>& data, std::string& error);

// The deterministic synthetic image of the default build.
struct SampleImageRecipe {
  uint32_t size = 0x1F0000;
  uint32_t identityOffset = 0xA000;
  uint8_t code[3] = {0x4D, 0x58, 0x12};
  uint32_t checksumLength = 0x170000;
  uint32_t seed = 0x7E51A0F3;
};
std::vector<uint8_t> MakeSampleImage(const SampleImageRecipe& recipe);

// Makes the check word at L - 6 bring the big-endian word sum over 0..L-6 to 0.
void FixChecksum(std::vector<uint8_t>& image, uint32_t checksumLength);

}  // namespace trevlomax::pack
