// The device side of every command the tool sends, through the Transport port.
#include <gtest/gtest.h>

#include <cstring>

#include "support/emulated_host.h"

namespace trevlomax {
namespace {

using emulated::BootMarker;
using emulated::DriveDescription;
using testing::EmulatedHost;

// The six bytes that Basic places at page-7 offsets 122..127; the vendor form of INQUIRY returns
// them at bytes 36..41.
constexpr uint8_t kCode[6] = {0x4D, 0xB2, 0x58, 0xA7, 0x12, 0xED};
// Bytes 36..41 of the standard INQUIRY answer.
constexpr uint8_t kStandard36[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

// Page-7 bytes 0..121 hold 0x80 + i, so byte 0 is 0x80 and byte 121 is 0xF9, followed by kCode at
// 122..127.
DriveDescription Basic() {
  DriveDescription d;
  d.vendor = "TREVLO";
  d.product = "DVD-RW MXA-512";
  d.revision = "1.02";
  std::memcpy(d.standardBytes36.data(), kStandard36, 6);
  for (int i = 0; i < 122; ++i) d.page7[i] = static_cast<uint8_t>(0x80 + i);
  std::memcpy(d.page7.data() + 122, kCode, 6);
  return d;
}

struct InquiryCase {
  const char* name;
  uint8_t length;
  uint8_t control;
  bool vendorInquiry;
  bool boot;
  BootMarker marker;
  const char* product;   // bytes 16..31
  const char* revision;  // bytes 32..35
  const uint8_t* bytes36;  // bytes 36..41, or null when the allocation length ends before them
  uint32_t written;        // bytes returned
};

class InquiryAnswer : public ::testing::TestWithParam<InquiryCase> {};

TEST_P(InquiryAnswer, FieldsAndLength) {
  const InquiryCase& c = GetParam();
  DriveDescription d = Basic();
  d.vendorInquiry = c.vendorInquiry;
  d.bootState = c.boot;
  d.bootMarker = c.marker;
  EmulatedHost host({d});
  ASSERT_TRUE(host.Inquiry(c.length, c.control).ok);
  EXPECT_EQ(host.buffer[0], 5);  // CD/DVD device
  EXPECT_EQ(host.Text(8, 8), "TREVLO  ");
  EXPECT_EQ(host.Text(16, 16), c.product);
  EXPECT_EQ(host.Text(32, 4), c.revision);
  if (c.bytes36) {
    EXPECT_EQ(0, std::memcmp(host.buffer.data() + 36, c.bytes36, 6));
  }
  // buffer[written] is the first byte past the answer and is expected to still hold 0xAA.
  EXPECT_EQ(host.buffer[c.written], 0xAA) << "the answer must end at the allocation length";
}

// Cases: a 36-byte allocation ends before bytes 36..41, so bytes36 is null. Control 0xC0 gives
// kCode only when vendorInquiry is set, and control 0x80 gives the standard bytes. A boot drive
// with the Revision marker reports "BOOT" as its revision, while the Product marker changes the
// product text. An allocation of 200 still returns only 96 bytes.
INSTANTIATE_TEST_SUITE_P(
    Emulated, InquiryAnswer,
    ::testing::Values(
        InquiryCase{"standard36", 36, 0x00, true, false, BootMarker::Revision, "DVD-RW MXA-512  ", "1.02", nullptr, 36},
        InquiryCase{"standard96", 96, 0x00, true, false, BootMarker::Revision, "DVD-RW MXA-512  ", "1.02", kStandard36, 96},
        InquiryCase{"vendorForm", 96, 0xC0, true, false, BootMarker::Revision, "DVD-RW MXA-512  ", "1.02", kCode, 96},
        InquiryCase{"vendorFormNotAnswered", 96, 0xC0, false, false, BootMarker::Revision, "DVD-RW MXA-512  ", "1.02",
                    kStandard36, 96},
        InquiryCase{"otherControlIsStandard", 96, 0x80, true, false, BootMarker::Revision, "DVD-RW MXA-512  ", "1.02",
                    kStandard36, 96},
        InquiryCase{"boot", 36, 0x00, false, true, BootMarker::Revision, "DVD-RW MXA-512  ", "BOOT", nullptr, 36},
        InquiryCase{"safe", 96, 0x00, false, true, BootMarker::Product, "DVD-SAFEXA-512  ", "1.02", kStandard36, 96},
        InquiryCase{"longAllocationStopsAt96", 200, 0x00, false, false, BootMarker::Revision, "DVD-RW MXA-512  ", "1.02",
                    kStandard36, 96}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmulatedDevice, IllegalRequests) {
  DriveDescription plain = Basic();
  DriveDescription noVendor = Basic();
  noVendor.vendorCommand = false;
  EmulatedHost host({plain});
  EmulatedHost other({noVendor});
  const std::array<uint8_t, 3> invalidOpcode{0x05, 0x20, 0x00};
  const std::array<uint8_t, 3> invalidField{0x05, 0x24, 0x00};

  // READ(10) is not emulated, so it fails with fixed-format sense 0x70 and the invalid-opcode
  // triple.
  auto r = host.Send({0x28, 0, 0, 0, 0, 0, 0, 0, 1}, Direction::In, 2048);  // READ(10)
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.senseDelivered);
  EXPECT_EQ(host.sense[0], 0x70);
  EXPECT_EQ(host.SenseTriple(), invalidOpcode);

  // A drive with vendorCommand false rejects each of these F3 0F subcommands as an invalid opcode.
  for (uint8_t sub : {0x00, 0x01, 0x02, 0x80, 0x82}) {
    r = other.Send({0xF3, 0x0F, sub}, Direction::None, 0);
    EXPECT_FALSE(r.ok) << int(sub);
    EXPECT_EQ(other.SenseTriple(), invalidOpcode) << int(sub);
  }
  EXPECT_FALSE(host.WriteBuffer(1, 0, 0, 0, 0x00).ok);  // mode 1 opens buffer 1 only
  EXPECT_EQ(host.SenseTriple(), invalidField);
  EXPECT_FALSE(host.WriteBuffer(2, 0, 0, 0, 0x00).ok);
  EXPECT_EQ(host.SenseTriple(), invalidField);
}

TEST(EmulatedDevice, ReadyProbeAndPages) {
  EmulatedHost host({Basic()});
  EXPECT_TRUE(host.TestUnitReady().ok);
  // The probe is accepted both with no data and with an allocation of 0x50 = 80 bytes.
  EXPECT_TRUE(host.Send({0xF3, 0x0F, 0x00}, Direction::In, 0).ok);
  EXPECT_TRUE(host.Send({0xF3, 0x0F, 0x00, 0, 0, 0, 0, 0x00, 0x50}, Direction::In, 80).ok);
  EXPECT_TRUE(host.Commit(0x04).ok);

  // The buffer is zeroed before the read, so the compared bytes can only come from the page.
  host.buffer.fill(0);
  ASSERT_TRUE(host.ReadPage(7).ok);
  EXPECT_EQ(0, std::memcmp(host.buffer.data() + 122, kCode, 6));
  EXPECT_EQ(host.buffer[0], 0x80);
  EXPECT_EQ(host.buffer[121], 0x80 + 121);

  // Read-modify-write of the code, as discovery does it.
  const uint8_t newCode[6] = {0x01, 0xFE, 0x02, 0xFD, 0x03, 0xFC};
  std::memcpy(host.buffer.data() + 122, newCode, 6);
  ASSERT_TRUE(host.WritePage(7).ok);
  host.buffer.fill(0);
  ASSERT_TRUE(host.ReadPage(7).ok);
  EXPECT_EQ(0, std::memcmp(host.buffer.data() + 122, newCode, 6));
  // Byte 5 reads back as 0x85, the value Basic gave it, so the write kept the bytes around the
  // code. CompatCode then reports the new code.
  EXPECT_EQ(host.buffer[5], 0x85);
  const auto code = host.Drive().CompatCode();
  EXPECT_EQ(0, std::memcmp(code.data(), newCode, 6));
}

TEST(EmulatedDevice, CodeCarriedByWriteBufferIsReported) {
  DriveDescription d = Basic();
  d.vendorInquiry = true;
  EmulatedHost host({d});
  const uint8_t newCode[6] = {0x21, 0xDE, 0x43, 0xBC, 0x65, 0x9A};
  std::memcpy(host.buffer.data(), newCode, 6);
  // The code arrives by WRITE BUFFER. Both the vendor INQUIRY form and page 7 then report it, and
  // it counts as no activation.
  ASSERT_TRUE(host.Send({0x3B, 0x05, 0x00, 0x21, 0x43, 0x65, 0x00, 0x00, 0x06, 0xC0}, Direction::Out, 6).ok);
  ASSERT_TRUE(host.Inquiry(96, 0xC0).ok);
  EXPECT_EQ(0, std::memcmp(host.buffer.data() + 36, newCode, 6));
  ASSERT_TRUE(host.ReadPage(7).ok);
  EXPECT_EQ(0, std::memcmp(host.buffer.data() + 122, newCode, 6));
  EXPECT_EQ(host.Drive().Activations(), 0u) << "a code is no image";
}

TEST(EmulatedDevice, EnumerationAndAddressing) {
  DriveDescription a = Basic(), b = Basic(), c = Basic(), disk = Basic(), lun1 = Basic();
  a.adapter = 1; a.target = 0;
  b.adapter = 0; b.target = 5;
  c.adapter = 0; c.target = 2;
  disk.adapter = 0; disk.target = 1; disk.peripheralType = 0;
  lun1.adapter = 0; lun1.target = 3; lun1.lun = 1; lun1.revision = "9.99";
  EmulatedHost host({a, b, c, disk, lun1});
  const auto ids = host.transport->Enumerate();
  ASSERT_EQ(ids.size(), 5u);
  // Enumeration is sorted by (adapter << 8) | target: disk 0x0001, c 0x0002, lun1 0x0003, b 0x0005
  // and a 0x0100. So ids[0] is the disk with type 0, and ids[2] is lun1 with LUN 1.
  const uint16_t order[5] = {0x0001, 0x0002, 0x0003, 0x0005, 0x0100};
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ((ids[i].host << 8) | ids[i].target, order[i]);
    EXPECT_EQ(ids[i].channel, 0);
  }
  EXPECT_EQ(ids[0].type, 0);
  EXPECT_EQ(ids[2].lun, 1);
  EXPECT_TRUE(host.Inquiry(36, 0, 0x0100).ok);
  EXPECT_FALSE(host.Inquiry(36, 0, 0x0003).ok) << "LUN 0 of target 3 answers nothing";
  // No drive exists at target 7.
  EXPECT_FALSE(host.Inquiry(36, 0, 0x0007).ok);
  host.transport->Release();
  // After Release, no address answers, and Releases counts that single call.
  EXPECT_FALSE(host.Inquiry(36, 0, 0x0100).ok) << "nothing answers once released";
  EXPECT_EQ(host.transport->Releases(), 1);
}

}  // namespace
}  // namespace trevlomax
