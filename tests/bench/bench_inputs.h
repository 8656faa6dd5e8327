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

#include "lh4_encoder.h"
#include "package/member_decoder.h"
#include "package/package.h"

namespace trevlomax::bench {

inline constexpr size_t kImageSize = 0x200000;

// Code-like words, address tables, erased (0xFF) areas and message strings, like a drive image.
inline std::vector<uint8_t> FirmwareLike(size_t n) {
  static const char* const kWords[] = {"drive ", "firmware ", "error ", "the ", "tray ", "buffer ",
                                       "write ", "command ", "status ", "version ", "laser ", "disc "};
  std::mt19937 gen(11);
  std::vector<uint8_t> v;
  v.reserve(n + 4096);
  while (v.size() < n) {
    switch (gen() % 8) {
      case 0: v.insert(v.end(), 64 + gen() % 512, 0xFF); break;
      case 1:
        for (int i = 0; i < 8; ++i) {
          const std::string w = kWords[gen() % 12];
          v.insert(v.end(), w.begin(), w.end());
        }
        v.push_back(0);
        break;
      case 2:
        for (int i = 0; i < 64; ++i) {
          const uint32_t addr = 0x80000 + (gen() % 4096) * 4;
          for (int b = 0; b < 4; ++b) v.push_back(static_cast<uint8_t>(addr >> (8 * b)));
        }
        break;
      default:
        for (int i = 0; i < 200; ++i) {
          static const uint8_t kOps[] = {0x4E, 0x20, 0x60, 0x7C, 0x08, 0x90};
          v.push_back(kOps[gen() % 6]);
          v.push_back(static_cast<uint8_t>(gen() % 32));
        }
    }
  }
  v.resize(n);
  return v;
}

// A 2 MiB slot whose only member (code 11 22 33) holds `coded`.
inline std::vector<uint8_t> SlotWithMember(const std::vector<uint8_t>& coded, uint32_t decodedSize) {
  std::vector<uint8_t> slot(kSlotSize, 0);
  const uint8_t code[6] = {0x11, 0xEE, 0x22, 0xDD, 0x33, 0xCC};
  std::copy(CompressedSignature, CompressedSignature + 14, slot.begin());
  std::copy(code, code + 6, slot.begin() + 14);
  for (int i = 0; i < 4; ++i) {
    slot[20 + i] = static_cast<uint8_t>(decodedSize >> (24 - 8 * i));
    slot[26 + i] = static_cast<uint8_t>(coded.size() >> (24 - 8 * i));
  }
  std::copy(coded.begin(), coded.end(), slot.begin() + kMemberHeaderSize);
  return slot;
}

inline std::filesystem::path BenchDir() {
  std::filesystem::path dir(TREVLOMAX_BENCH_TMP);
  std::filesystem::create_directories(dir);
  return dir;
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace trevlomax::bench
