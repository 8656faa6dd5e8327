/*
 * Turns one command and how it ended into a single trace line. TraceEntryOf collects the request,
 * the result and a pointer to the sense area without copying any bytes. FormatTraceLine then
 * writes the address, the twelve CDB bytes, the direction, the length, the time-out, the outcome
 * and, for data-out, a CRC-32 of the bytes sent. Because the entry points into the request's CDB
 * and buffer and into the sense area, these must still exist when the line is formatted.
 */
#include "command/trace_format.h"

#include <charconv>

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
  // Only data-out has bytes worth a checksum; for data-in the buffer holds what the device
  // returned.
  entry.dataOut = request.direction == Direction::Out ? request.buffer : nullptr;
  return entry;
}

namespace {

const char* DirectionText(Direction d) {
  switch (d) {
    case Direction::In: return "in";
    case Direction::Out: return "out";
    // Leaving the switch also covers a value outside the enum, which prints as "none".
    case Direction::None: break;
  }
  return "none";
}

}  // namespace

namespace {

// Writes exactly `digits` lowercase digits, most significant first, dropping higher bits: 0x1A3
// with 2 digits gives "a3", and address 0x0105 with 4 gives "0105".
void AppendHex(std::string& out, uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

void AppendNumber(std::string& out, uint32_t value) {
  // Ten characters hold the largest uint32_t, 4294967295, so to_chars always fits.
  char text[10];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

}  // namespace

// Written for every command of an update, between one command and the next: built by hand, not
// with a dozen formatted prints.
std::string FormatTraceLine(const TraceEntry& e) {
  std::string text;
  text.reserve(80);
  AppendHex(text, e.address, 4);
  text += ' ';
  // All twelve bytes are printed even for shorter CDBs, giving 24 hex characters.
  for (int i = 0; i < 12; ++i) AppendHex(text, e.cdb[i], 2);
  text += ' ';
  text += DirectionText(e.direction);
  text += ' ';
  AppendNumber(text, e.length);
  text += " t=";
  AppendNumber(text, e.timeoutSeconds);
  // With no sense delivered a failure prints only "fail"; with sense, key 5, ASC 0x24 and ASCQ 0
  // print "check:5/24/00".
  if (e.ok) {
    text += " ok";
  } else if (e.senseDelivered) {
    const FixedSense sense(e.sense);
    text += " check:";
    AppendHex(text, sense.Key(), 1);  // the key alone: one digit
    text += '/';
    AppendHex(text, sense.Asc(), 2);
    text += '/';
    AppendHex(text, sense.Ascq(), 2);
  } else {
    text += " fail";
  }
  if (e.direction == Direction::Out) {
    text += " crc32=";
    AppendHex(text, Crc32(e.dataOut, e.length), 8);
  }
  return text;
}

}  // namespace trevlomax
