#pragma once
// The line `--trace=FILE` writes for one command:
//   ADDR CDB DIR LEN t=SECONDS RESULT [crc32=XXXXXXXX]
#include <cstddef>
#include <cstdint>
#include <string>

#include "command/transport.h"

namespace trevlomax {

struct TraceEntry {
  uint16_t address = 0;
  const uint8_t* cdb = nullptr;  // 12 bytes
  Direction direction = Direction::None;
  uint32_t length = 0;
  uint32_t timeoutSeconds = 0;
  bool ok = false;
  bool senseDelivered = false;
  const uint8_t* sense = nullptr;   // fixed format (command/sense.h)
  const uint8_t* dataOut = nullptr; // the bytes sent, for data-out
};

// The entry for one command as the transport was asked to run it and what came back; `sense` is
// the sense area of that run.
TraceEntry TraceEntryOf(const TransportRequest& request, const TransportResult& result, const uint8_t* sense);

// The line without its newline.
std::string FormatTraceLine(const TraceEntry& entry);

}  // namespace trevlomax
