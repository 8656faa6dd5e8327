/*
 * Builds the benchmarks' inputs: a slot holding one compressed member for the decoder, whole-file
 * writes and reads, and shell commands for the external tools. SlotWithMember lays out the member
 * header that the decoder benches search for.
 */
#pragma once
// Inputs shared by the benchmarks: a deterministic 2 MiB firmware-like image, members around a
// coded stream, and files for the external tools.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lh4/encoder.h"
#include "package/member_decoder.h"
#include "package/package.h"
#include "support/firmware_like.h"

namespace trevlomax::bench {

// 0x200000 is 2,097,152 bytes, 2 MiB.
inline constexpr size_t kImageSize = 0x200000;

using testing::FirmwareLike;

// A 2 MiB slot whose only member (code 11 22 33) holds `coded`.
inline std::vector<uint8_t> SlotWithMember(const std::vector<uint8_t>& coded, uint32_t decodedSize) {
  std::vector<uint8_t> slot(kSlotSize, 0);
  // Each wanted byte is followed by its complement (0x11 then 0xEE), which is why the benches set
  // WantedCode to 11 22 33.
  const uint8_t code[6] = {0x11, 0xEE, 0x22, 0xDD, 0x33, 0xCC};
  std::copy(CompressedSignature, CompressedSignature + 14, slot.begin());
  std::copy(code, code + 6, slot.begin() + 14);
  for (int i = 0; i < 4; ++i) {
    // Both sizes are stored big-endian, the decoded size at offsets 20 to 23 and the coded length
    // at 26 to 29; for 0x200000 the bytes are 00 20 00 00.
    slot[20 + i] = static_cast<uint8_t>(decodedSize >> (24 - 8 * i));
    slot[26 + i] = static_cast<uint8_t>(coded.size() >> (24 - 8 * i));
  }
  // The copy does not check bounds, so the caller keeps the coded stream short enough to fit after
  // the header.
  std::copy(coded.begin(), coded.end(), slot.begin() + kMemberHeaderSize);
  return slot;
}

inline std::filesystem::path BenchDir() {
  // create_directories does nothing when the directory already exists.
  std::filesystem::path dir(TREVLOMAX_BENCH_TMP);
  std::filesystem::create_directories(dir);
  return dir;
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
  // The temporary stream is flushed and closed at the end of the statement; a file that cannot be
  // opened is left unwritten without an error.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A missing file reads as an empty vector.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// True only when the shell ran the command and it exited with status 0.
inline bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace trevlomax::bench
