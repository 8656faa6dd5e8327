#pragma once
// A deterministic firmware-like input for encoder tests and benchmarks.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace trevlomax::testing {

// Code-like words, address tables, erased (0xFF) areas and message strings, like a drive image.
// The benchmarks also vary the seed; the tests use the default.
inline std::vector<uint8_t> FirmwareLike(size_t n, uint32_t seed = 11) {
  static const char* const kWords[] = {"drive ", "firmware ", "error ", "the ", "tray ", "buffer ",
                                       "write ", "command ", "status ", "version ", "laser ", "disc "};
  std::mt19937 gen(seed);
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

}  // namespace trevlomax::testing
