#include "command/trace_format.h"

#include <cstdio>

#include "command/sense.h"
#include "core/bytes.h"

namespace trevlomax {

TraceEntry TraceEntryOf(const TransportRequest& request, const TransportResult& result, const uint8_t* sense) {
  TraceEntry entry;
  entry.address = request.address;
  entry.cdb = request.cdb;
  entry.direction = request.direction;
  entry.length = request.length;
  entry.timeoutSeconds = request.timeoutSeconds;
  entry.ok = result.ok;
  entry.senseDelivered = result.senseDelivered;
  entry.sense = sense;
  entry.dataOut = request.direction == Direction::Out ? request.buffer : nullptr;
  return entry;
}

namespace {

const char* DirectionText(Direction d) {
  switch (d) {
    case Direction::In: return "in";
    case Direction::Out: return "out";
    case Direction::None: break;
  }
  return "none";
}

}  // namespace

std::string FormatTraceLine(const TraceEntry& e) {
  char cdb[25];
  for (int i = 0; i < 12; ++i) std::snprintf(cdb + 2 * i, 3, "%02x", e.cdb[i]);
  char result[32];
  if (e.ok) {
    std::snprintf(result, sizeof result, "ok");
  } else if (e.senseDelivered) {
    const FixedSense sense(e.sense);
    std::snprintf(result, sizeof result, "check:%x/%02x/%02x", sense.Key(), sense.Asc(), sense.Ascq());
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
