#pragma once
// Numbers as the pack tool prints them: 0x and upper-case hex digits, zero-padded to `width`.
#include <cstdint>
#include <cstdio>
#include <string>

namespace trevlomax::pack {

inline std::string Hex(uint64_t value, int width = 0) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", width, static_cast<unsigned long long>(value));
  return buf;
}

}  // namespace trevlomax::pack
