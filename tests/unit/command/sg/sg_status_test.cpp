/*
 * These tests check the pure helpers behind the sg backend. SgCompletedGood judges an SG_IO
 * completion, and NormalizeSense turns whatever sense the kernel delivered into fixed-format sense
 * in a caller's area. MakeSgIoHeader fills an sg_io_hdr_t from an SgIoCommand, and
 * CompletionFromHeader reads the result fields back out of it. Each test feeds literal bytes or
 * fields and compares every relevant output, so a change to any of these helpers shows up without
 * a device.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "command/sg/sg_io_header.h"
#include "command/sg/sg_status.h"

namespace trevlomax {
namespace {

using Fixed = std::array<uint8_t, 32>;

// A completion counts as good only when the ioctl returned 0 and status, host status, driver
// status and info are all zero; each row but the first breaks at least one of these, and the CHECK
// CONDITION row breaks several at once.
TEST(SgStatus, GoodOnlyWhenEveryStatusIsGood) {
  struct Case {
    std::string name;
    SgCompletion completion;
    bool good;
  };
  // Sets only the five fields the judgement reads and leaves every other field at SgCompletion's
  // default.
  auto make = [](int rc, uint8_t status, uint16_t host, uint16_t driver, uint32_t info) {
    SgCompletion c;
    c.ioctlResult = rc;
    c.status = status;
    c.hostStatus = host;
    c.driverStatus = driver;
    c.info = info;
    return c;
  };
  const std::vector<Case> cases = {
      {"GOOD", make(0, 0x00, 0, 0, 0), true},
      {"CHECK CONDITION with sense", make(0, 0x02, 0, 0x08, 1), false},
      {"BUSY", make(0, 0x08, 0, 0, 1), false},
      {"host: time-out", make(0, 0x00, 0x03, 0, 1), false},
      {"host: no connect", make(0, 0x00, 0x01, 0, 1), false},
      {"driver error", make(0, 0x00, 0, 0x06, 1), false},
      {"driver sense without check status", make(0, 0x00, 0, 0x08, 0), false},
      {"info says not OK", make(0, 0x00, 0, 0, 1), false},
      {"SG_IO itself failed", make(-1, 0x00, 0, 0, 0), false},
  };
  for (const Case& c : cases) {
    // Names the failing row in the gtest output, since every row goes through the same EXPECT.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SgCompletedGood(c.completion), c.good);
  }
}

TEST(SgSense, NothingDeliveredLeavesTheAreaAlone) {
  Fixed area;
  area.fill(0xAB);
  // A one-byte array gives a valid pointer, while the delivered length of 0 says nothing arrived.
  const uint8_t none[1] = {0};
  // With no sense delivered the result is false and the 0xAB fill must survive, so a caller's
  // earlier sense is not wiped.
  EXPECT_FALSE(NormalizeSense(none, 0, area.data(), area.size()));
  for (uint8_t b : area) EXPECT_EQ(b, 0xAB);
}

TEST(SgSense, FixedFormatIsCopiedAndTheRestCleared) {
  Fixed area;
  area.fill(0xAB);
  // Fixed format, response code 0x70: key 6 at byte 2, additional length 10 at byte 7 and ASC/ASCQ
  // 29/01 at bytes 12 and 13; 14 bytes are delivered into a 32-byte area.
  const std::vector<uint8_t> fixed = {0x70, 0, 0x06, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x29, 0x01};
  EXPECT_TRUE(NormalizeSense(fixed.data(), fixed.size(), area.data(), area.size()));
  EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), area.begin()));
  // Bytes 14 to 31 must be zero rather than the 0xAB fill, so nothing stale follows the copied
  // sense.
  for (size_t i = fixed.size(); i < area.size(); ++i) EXPECT_EQ(area[i], 0) << i;
}

// Descriptor sense (0x72 current, 0x73 deferred) carries key, ASC and ASCQ in bytes 1 to 3, and
// the fixed form puts them at bytes 2, 12 and 13 with code 0x70 or 0x71 and additional length 10.
// In the information row, the 0x80 valid bit turns byte 0 into 0xF0 and the low information bytes
// 00 01 23 45 land in bytes 3 to 6. The sense-key specific bytes C0 00 02 fill bytes 15 to 17.
TEST(SgSense, DescriptorFormatBecomesFixedFormat) {
  struct Case {
    std::string name;
    std::vector<uint8_t> descriptor;
    std::vector<uint8_t> fixed;  // the first 18 bytes expected
  };
  const std::vector<Case> cases = {
      {"current, no descriptors (6/29/00)",
       {0x72, 0x06, 0x29, 0x00, 0, 0, 0, 0x00},
       {0x70, 0, 0x06, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x29, 0x00, 0, 0, 0, 0}},
      {"deferred (3/0C/02)",
       {0x73, 0x03, 0x0C, 0x02, 0, 0, 0, 0x00},
       {0x71, 0, 0x03, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x0C, 0x02, 0, 0, 0, 0}},
      {"unit attention 6/3F/16 with the upper bits of byte 1 set",
       {0xF2, 0xF6, 0x3F, 0x16, 0, 0, 0, 0x00},
       {0x70, 0, 0x06, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x3F, 0x16, 0, 0, 0, 0}},
      {"information and sense-key specific descriptors",
       {0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0x14,
        0x00, 0x0A, 0x80, 0x00, 0, 0, 0, 0, 0x00, 0x01, 0x23, 0x45,   // information
        0x02, 0x06, 0x00, 0x00, 0xC0, 0x00, 0x02, 0x00},              // field pointer
       {0xF0, 0, 0x05, 0x00, 0x01, 0x23, 0x45, 0x0A, 0, 0, 0, 0, 0x24, 0x00, 0, 0xC0, 0x00, 0x02}},
      {"information too wide for the fixed form is dropped",
       {0x72, 0x03, 0x11, 0x00, 0, 0, 0, 0x0C,
        0x00, 0x0A, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07},
       {0x70, 0, 0x03, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x11, 0x00, 0, 0, 0, 0}},
      {"a descriptor cut off by the delivered length is ignored",
       {0x72, 0x04, 0x44, 0x00, 0, 0, 0, 0x0C, 0x01, 0x0A, 0, 0, 0x11, 0x22},
       {0x70, 0, 0x04, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x44, 0x00, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixed area;
    area.fill(0xAB);
    EXPECT_TRUE(NormalizeSense(c.descriptor.data(), c.descriptor.size(), area.data(), area.size()));
    // Only the first 18 bytes are compared, the size of fixed sense with additional length 10; the
    // rest of the area must be cleared.
    EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + 18), c.fixed);
    for (size_t i = 18; i < area.size(); ++i) EXPECT_EQ(area[i], 0) << i;
  }
}

// MakeSgIoHeader must copy pointers rather than data, set cmd_len to 12, map each Direction to its
// SG_DXFER constant and pass the millisecond timeout through unchanged; the loop varies only the
// direction.
TEST(SgHeader, CarriesTheRequestAsSgIoExpectsIt) {
  uint8_t cdb[12] = {0x3B, 0x05, 0, 0, 0, 0, 0, 0x20, 0, 0x40, 0, 0};
  uint8_t buffer[16] = {};
  uint8_t sense[32] = {};
  SgIoCommand command;
  command.cdb = cdb;
  command.length = 16;
  command.buffer = buffer;
  command.timeoutMs = 90000;
  command.sense = sense;
  command.senseMax = 32;
  const struct {
    Direction direction;
    int expected;
  } directions[] = {{Direction::In, SG_DXFER_FROM_DEV},
                    {Direction::Out, SG_DXFER_TO_DEV},
                    {Direction::None, SG_DXFER_NONE}};
  for (const auto& d : directions) {
    command.direction = d.direction;
    // cdb is also passed as its own argument, and the check below expects cmdp to be that same
    // pointer.
    const sg_io_hdr_t h = MakeSgIoHeader(command, cdb);
    EXPECT_EQ(h.interface_id, 'S');
    EXPECT_EQ(h.dxfer_direction, d.expected);
    EXPECT_EQ(h.cmd_len, 12);
    EXPECT_EQ(h.cmdp, cdb);
    EXPECT_EQ(h.dxfer_len, 16u);
    EXPECT_EQ(h.dxferp, buffer);
    EXPECT_EQ(h.mx_sb_len, 32);
    EXPECT_EQ(h.sbp, sense);
    EXPECT_EQ(h.timeout, 90000u);
  }
}

// A CHECK CONDITION header must carry status, driver status and the count of sense bytes written
// into the completion and judge as not good.
TEST(SgHeader, DecodesTheCompletionFields) {
  sg_io_hdr_t h{};
  h.status = 0x02;
  h.masked_status = 0x01;
  h.host_status = 0;
  h.driver_status = 0x08;
  h.info = SG_INFO_CHECK;
  h.sb_len_wr = 18;
  const SgCompletion check = CompletionFromHeader(0, h);
  EXPECT_EQ(check.status, 0x02);
  EXPECT_EQ(check.driverStatus, 0x08);
  EXPECT_EQ(check.senseWritten, 18);
  EXPECT_FALSE(SgCompletedGood(check));

  const SgCompletion good = CompletionFromHeader(0, sg_io_hdr_t{});
  EXPECT_TRUE(SgCompletedGood(good));

  // An ioctl result of -1 makes the completion bad even with an all-zero header, and senseWritten
  // comes out 0.
  const SgCompletion failed = CompletionFromHeader(-1, sg_io_hdr_t{});
  EXPECT_FALSE(SgCompletedGood(failed));
  EXPECT_EQ(failed.senseWritten, 0);  // nothing the kernel wrote can be trusted
}

}  // namespace
}  // namespace trevlomax
