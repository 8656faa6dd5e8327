/*
 * Handles whole files for trevlomax-pack: reading and replacing them, finding the package marker
 * and locating the one package record in a package file or executable, and building a
 * deterministic sample firmware image. The marker is assembled at run time by PackageMarker.
 * FindMarkers and LocateRecord use it to find a record, and MakeSampleImage uses it to strip any
 * chance occurrences from its output before FixChecksum sets the image's final check word.
 */
#include "pack_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "core/bytes.h"
#include "os/safe_files.h"
#include "package/package.h"

namespace trevlomax::pack {

std::string PackageMarker() {
  // Each byte stored one higher than the marker's.
  static const char kShifted[] = "\\\\\\..?";
  std::string m(kShifted, 6);
  // Each stored byte is lowered by one to give the marker byte, so the marker never appears
  // verbatim in the binary.
  for (auto& c : m) c = static_cast<char>(c - 1);
  return m;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, size_t maxSize, std::string& error) {
  return ReadRegularFile(path, maxSize, error);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data, std::string& error,
               bool executable) {
  return ReplaceFile(path, data.data(), data.size(), executable ? kExecutableMode : kFileMode, error);
}

std::vector<size_t> FindMarkers(const std::vector<uint8_t>& data) {
  const std::string marker = PackageMarker();
  std::vector<size_t> found;
  auto it = data.begin();
  for (;;) {
    it = std::search(it, data.end(), marker.begin(), marker.end());
    if (it == data.end()) break;
    found.push_back(static_cast<size_t>(it - data.begin()));
    // Advancing by one byte rather than by the marker's length also reports overlapping
    // occurrences.
    ++it;
  }
  return found;
}

bool StartsWithCompressedSignature(const std::vector<uint8_t>& data) {
  return data.size() >= sizeof CompressedSignature && HasCompressedSignature(data.data());
}

namespace {

// A file without a package is most often one of the other files this tool works with: say which,
// and what to do with it, where its first bytes tell.
std::string NoMarkerFound(const std::vector<uint8_t>& data) {
  const auto startsWith = [&data](std::initializer_list<uint8_t> bytes) {
    return data.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), data.begin());
  };
  // The ELF and MZ magic bytes identify an executable, so the message points to embed.
  if (startsWith({0x7F, 'E', 'L', 'F'}) || startsWith({'M', 'Z'}))
    return "no package marker found: this executable carries no package (embed puts one into a trevlomax "
           "executable)";
  if (StartsWithCompressedSignature(data))
    return "no package marker found: this is a compressed image, not a package: use create --image to make one";
  // A file that is neither an executable nor a compressed image but fits the slot is taken to be a
  // plain firmware image.
  if (!data.empty() && data.size() <= kSlotSize)
    return "no package marker found: this looks like a firmware image, not a package: use create --image to make "
           "one";
  return "no package marker found";
}

}  // namespace

std::optional<size_t> LocateRecord(const std::vector<uint8_t>& data, std::string& error) {
  const auto markers = FindMarkers(data);
  if (markers.empty()) {
    error = NoMarkerFound(data);
    return std::nullopt;
  }
  // A package file is exactly one record starting with the marker (its image may hold
  // marker bytes by chance; the record's own marker is at 0).
  if (data.size() == kRecordSize && markers.front() == 0) return size_t{0};
  if (data.size() == kRecordSizeWithoutIntegrity && markers.front() == 0) {
    error = "a package file without the integrity field (made by an older trevlomax-pack); rebuild it with "
            "trevlomax-pack create";
    return std::nullopt;
  }
  if (markers.size() != 1) {
    error = "the package marker occurs " + std::to_string(markers.size()) + " times (expected once)";
    return std::nullopt;
  }
  // The whole record must fit from the marker on, so a marker near the end of a file is rejected.
  if (markers.front() + kRecordSize > data.size()) {
    error = "the package record at the marker runs past the end of the file";
    return std::nullopt;
  }
  return markers.front();
}

void FixChecksum(std::vector<uint8_t>& image, uint32_t checksumLength) {
  // Requires checksumLength of at least 6 and no more than the image size, since the check word
  // sits six bytes before the end of that range.
  const uint32_t at = checksumLength - 6;
  // The word is cleared first so its old value is left out of the sum; the value written is then
  // the 16-bit negation of the remaining sum, so a sum of 0x1234 gives 0xEDCC.
  PutBigEndian16(&image[at], 0);
  PutBigEndian16(&image[at], static_cast<uint16_t>(0x10000 - WordSum(image.data(), checksumLength)));
}

std::vector<uint8_t> MakeSampleImage(const SampleImageRecipe& recipe) {
  std::vector<uint8_t> image(recipe.size, 0);
  uint32_t x = recipe.seed;
  // This is a 32-bit xorshift generator; a zero seed would keep x at zero, so every random run and
  // choice would come out the same.
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  // Firmware-like: code-ish random runs, fills, repeated tables and strings.
  static const char* kWords[] = {"Trevlomax drive firmware ", "LOADER ", "SERVO ", "DVD+R ", "CD-RW ",
                                 "calibrate ", "laser power ", "spindle "};
  uint32_t pos = 0;
  while (pos < recipe.size) {
    const uint32_t kind = next() % 10;
    // Runs are 64 to 511 bytes long, and the last one is cut to end exactly at recipe.size.
    uint32_t len = 64 + next() % 448;
    if (pos + len > recipe.size) len = recipe.size - pos;
    if (kind < 4) {
      for (uint32_t i = 0; i < len; ++i) image[pos + i] = static_cast<uint8_t>(next() >> 11);
    } else if (kind < 6) {
      std::fill_n(image.begin() + pos, len, static_cast<uint8_t>(kind == 4 ? 0x00 : 0xFF));
    } else if (kind < 8 && pos > 4096) {
      const uint32_t back = 1 + next() % 4000;
      for (uint32_t i = 0; i < len; ++i) image[pos + i] = image[pos + i - back];
    } else {
      const char* w = kWords[next() % 8];
      const size_t wl = std::strlen(w);
      for (uint32_t i = 0; i < len; ++i) image[pos + i] = static_cast<uint8_t>(w[i % wl]);
    }
    pos += len;
  }
  image[0] = 0xEA;  // never the compressed signature
  const uint32_t code = recipe.identityOffset + kCompatCodeInIdentityBlock;
  // Each code byte is followed by its complement, so code 0x4D becomes the pair 4D B2.
  for (int i = 0; i < 3; ++i) {
    image[code + 2 * i] = recipe.code[i];
    image[code + 2 * i + 1] = static_cast<uint8_t>(255 - recipe.code[i]);
  }
  // Keep the marker out of the image so an embedded executable holds it once.
  const std::string marker = PackageMarker();
  for (;;) {
    // Clearing the first byte of each occurrence and searching again continues until no marker
    // remains. This runs before FixChecksum so that the check word covers the final bytes.
    auto it = std::search(image.begin(), image.end(), marker.begin(), marker.end());
    if (it == image.end()) break;
    *it = 0x00;
  }
  FixChecksum(image, recipe.checksumLength);
  return image;
}

}  // namespace trevlomax::pack
