#include "command/trace_format.h"

#include <array>
#include <cstdio>

namespace trevlomax {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

const char* DirectionText(Direction d) {
  switch (d) {
    case Direction::In: return "in";
    case Direction::Out: return "out";
    case Direction::None: break;
  }
  return "none";
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t length) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string FormatTraceLine(const TraceEntry& e) {
  char cdb[25];
  for (int i = 0; i < 12; ++i) std::snprintf(cdb + 2 * i, 3, "%02x", e.cdb[i]);
  char result[32];
  if (e.ok) {
    std::snprintf(result, sizeof result, "ok");
  } else if (e.senseDelivered) {
    std::snprintf(result, sizeof result, "check:%x/%02x/%02x", e.sense[2] & 0x0F, e.sense[12],
                  e.sense[13]);
  } else {
    std::snprintf(result, sizeof result, "fail");
  }
  char line[160];
  std::snprintf(line, sizeof line, "%04x %s %s %u t=%u %s", e.address, cdb, DirectionText(e.direction),
                e.length, e.timeoutSeconds, result);
  std::string text = line;
  if (e.direction == Direction::Out) {
    char crc[20];
    std::snprintf(crc, sizeof crc, " crc32=%08x", Crc32(e.dataOut, e.length));
    text += crc;
  }
  return text;
}

}  // namespace trevlomax
