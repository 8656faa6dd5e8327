/*
 * Tests get a host in one of two ways: EmulatedFromJson parses a JSON drive set into a transport
 * timed by a caller's System, and EmulatedHost owns a VirtualClock and a transport over drives it
 * is given, opening it on construction. Each command helper fills a TransportRequest aimed at the
 * shared buffer, resets the sense area and returns Execute's result. Text and SenseTriple then
 * read what that call left in the buffer and sense area.
 */
#pragma once
// The host side for tests of emulated drives: builds CDBs and sends them through the
// Transport port, as the command layer would, with a 64 KiB transfer buffer.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulator/drive_json.h"
#include "simulator/emulated_transport.h"
#include "core/virtual_clock.h"

namespace trevlomax::testing {

// The drives of a JSON drive set behind a transport whose time is `system`'s; null, with the
// test failed, when the set is refused. `carried` is the package drives may refer to.
inline std::unique_ptr<emulated::EmulatedTransport> EmulatedFromJson(const std::string& text, System& system,
                                                                     const PackageView* carried = nullptr) {
  emulated::JsonSource source;
  source.name = "drives.json";
  source.carried = carried;
  std::string error;
  auto drives = emulated::ParseDriveSet(text, source, error);
  // EXPECT rather than ASSERT, so the function can still return null; the parser's error text is
  // shown with the failure.
  EXPECT_TRUE(drives) << error;
  if (!drives) return nullptr;
  return std::make_unique<emulated::EmulatedTransport>(std::move(*drives), system);
}

struct EmulatedHost {
  explicit EmulatedHost(std::vector<emulated::DriveDescription> drives)
      : transport(std::make_unique<emulated::EmulatedTransport>(std::move(drives), clock)) {
    std::string reason;
    transport->Open(reason);
  }

  TransportResult Send(std::initializer_list<uint8_t> cdbBytes, Direction direction, uint32_t length,
                       uint16_t address = 0x0000, uint32_t timeout = 90) {
    TransportRequest r;
    r.address = address;
    size_t i = 0;
    // Bytes fill the CDB from index 0; WriteBlock's 12 bytes are the longest list sent here.
    for (uint8_t b : cdbBytes) r.cdb[i++] = b;
    r.direction = direction;
    r.length = length;
    r.buffer = buffer.data();
    r.timeoutSeconds = timeout;
    // Preset to 0xEE, so bytes the transport did not write stand apart from zeros it did write.
    sense.fill(0xEE);
    return transport->Execute(r, sense.data());
  }

  TransportResult Inquiry(uint8_t length, uint8_t control, uint16_t address = 0) {
    // The 0xAA fill shows how far the reply reached: after Inquiry(36, 0), bytes the drive left
    // untouched from 36 on still read 0xAA.
    buffer.fill(0xAA);
    return Send({0x12, 0, 0, 0, length, control}, Direction::In, length, address);
  }
  TransportResult TestUnitReady(uint16_t address = 0) { return Send({0x00}, Direction::None, 0, address); }
  TransportResult ReadPage(uint16_t page, uint16_t address = 0) {
    // The page goes big-endian into bytes 5 and 6, e.g. page 0x0102 gives 01 02; byte 8 holds
    // 0x80, the same 128 as the transfer length.
    return Send({0xF3, 0x0F, 0x02, 0, 0, uint8_t(page >> 8), uint8_t(page), 0x00, 0x80}, Direction::In, 128, address);
  }
  TransportResult WritePage(uint16_t page, uint16_t address = 0) {
    return Send({0xF3, 0x0F, 0x01, 0, 0, uint8_t(page >> 8), uint8_t(page), 0x00, 0x80}, Direction::Out, 128, address);
  }
  TransportResult WriteBlock(uint32_t addr, uint16_t length, uint16_t address = 0) {
    // Both values are big-endian: addr 0x00010000 and length 0x1000 give bytes 00 01 00 00 then 10
    // 00.
    return Send({0xF3, 0x0F, 0x82, 0x00, uint8_t(addr >> 24), uint8_t(addr >> 16), uint8_t(addr >> 8), uint8_t(addr),
                 uint8_t(length >> 8), uint8_t(length), 0, 0},
                Direction::Out, length, address);
  }
  TransportResult Commit(uint8_t parameter, uint16_t address = 0) {
    return Send({0xF3, 0x0F, 0x80, parameter}, Direction::None, 0, address);
  }
  TransportResult WriteBuffer(uint8_t mode, uint8_t id, uint32_t offset, uint16_t length, uint8_t control,
                              uint16_t address = 0) {
    // Only the low 24 bits of the offset are sent; bits above 0xFFFFFF are dropped.
    return Send({0x3B, mode, id, uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset), 0x00,
                 uint8_t(length >> 8), uint8_t(length), control},
                Direction::Out, length, address);
  }

  std::string Text(size_t from, size_t count) const {
    return std::string(reinterpret_cast<const char*>(buffer.data() + from), count);
  }
  // Sense key, ASC, ASCQ of fixed-format sense.
  std::array<uint8_t, 3> SenseTriple() const { return {sense[2], sense[12], sense[13]}; }

  emulated::EmulatedDrive& Drive(uint16_t address = 0) { return *transport->Drive(address); }

  // Declared before transport, so it is built before the constructor hands it to the transport.
  VirtualClock clock;
  std::unique_ptr<emulated::EmulatedTransport> transport;
  std::array<uint8_t, 65536> buffer{};
  std::array<uint8_t, kSenseAreaSize> sense{};
};

}  // namespace trevlomax::testing
