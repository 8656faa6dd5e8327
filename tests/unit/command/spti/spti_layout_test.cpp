// The byte layouts of the Windows pass-through requests, against the offsets and values Windows
// documents for x64.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/spti/spti_layout.h"

namespace trevlomax::spti {
namespace {

// Copies n bytes starting at at into a vector, so one EXPECT_EQ can compare a slice of an encoded
// block with an expected byte list.
std::vector<uint8_t> Bytes(const uint8_t* at, size_t n) { return {at, at + n}; }

// Pins the four I/O control codes to fixed numbers, so a changed constant fails here before any
// device is sent it.
TEST(SptiLayout, ControlCodesAreTheDocumentedValues) {
  EXPECT_EQ(kIoctlScsiPassThroughDirect, 0x4D014u);
  EXPECT_EQ(kIoctlScsiGetAddress, 0x41018u);
  EXPECT_EQ(kIoctlStorageQueryProperty, 0x2D1400u);
  // CD-ROM device (2), function 0x17, buffered, read and write access.
  EXPECT_EQ(kIoctlCdromExclusiveAccess, 0x2C05Cu);
}

// One row of the pass-through table: the direction byte, the transfer length, a 64-bit buffer
// address, the timeout in seconds and the 12-byte CDB that EncodePassThrough must place unchanged.
struct PassThroughCase {
  const char* name;
  uint8_t dataIn;
  uint32_t length;
  uint64_t buffer;
  uint32_t timeout;
  std::vector<uint8_t> cdb;
};

class SptiPassThroughLayout : public ::testing::TestWithParam<PassThroughCase> {};

// Every row must give 88 bytes: a 56-byte header whose sense offset points at byte 56, then a
// 32-byte sense area left zero. Multi-byte fields are little-endian, so a length of 0x8000 must
// appear as 00 80 00 00 at bytes 12 to 15.
TEST_P(SptiPassThroughLayout, HeaderFieldsSitAtTheirOffsetsWithTheSenseAreaBehind) {
  const PassThroughCase& c = GetParam();
  PassThroughFields f;
  f.pathId = 1, f.targetId = 2, f.lun = 0;
  // Exactly 12 bytes are copied, so each row's cdb must hold at least 12 entries.
  std::memcpy(f.cdb, c.cdb.data(), 12);
  f.dataIn = c.dataIn;
  f.length = c.length;
  f.buffer = c.buffer;
  f.timeoutSeconds = c.timeout;
  const PassThroughBlock b = EncodePassThrough(f);
  ASSERT_EQ(b.size(), 56u + 32u);
  EXPECT_EQ(Bytes(&b[0], 2), (std::vector<uint8_t>{56, 0}));  // Length
  EXPECT_EQ(b[2], 0);                                         // ScsiStatus
  EXPECT_EQ(Bytes(&b[3], 3), (std::vector<uint8_t>{1, 2, 0})); // PathId, TargetId, Lun
  EXPECT_EQ(b[6], 12);                                        // CdbLength
  EXPECT_EQ(b[7], 32);                                        // SenseInfoLength
  EXPECT_EQ(b[8], c.dataIn);
  // Bytes 9 to 11 are padding before the 32-bit transfer length and must stay zero.
  EXPECT_EQ(Bytes(&b[9], 3), std::vector<uint8_t>(3, 0));
  std::vector<uint8_t> le(4);
  for (int i = 0; i < 4; ++i) le[i] = static_cast<uint8_t>(c.length >> (8 * i));
  EXPECT_EQ(Bytes(&b[12], 4), le);  // DataTransferLength
  for (int i = 0; i < 4; ++i) le[i] = static_cast<uint8_t>(c.timeout >> (8 * i));
  EXPECT_EQ(Bytes(&b[16], 4), le);  // TimeOutValue, seconds
  // Four more zero bytes put the 64-bit DataBuffer on an 8-byte boundary at offset 24.
  EXPECT_EQ(Bytes(&b[20], 4), std::vector<uint8_t>(4, 0));
  std::vector<uint8_t> pointer(8);
  for (int i = 0; i < 8; ++i) pointer[i] = static_cast<uint8_t>(c.buffer >> (8 * i));
  EXPECT_EQ(Bytes(&b[24], 8), pointer);                              // DataBuffer
  EXPECT_EQ(Bytes(&b[32], 4), (std::vector<uint8_t>{56, 0, 0, 0}));  // SenseInfoOffset
  EXPECT_EQ(Bytes(&b[36], 12), c.cdb);
  EXPECT_EQ(Bytes(&b[48], 8 + 32), std::vector<uint8_t>(40, 0));  // Cdb 12-15, padding, sense area
}

// Covers direction 1 with data in, 0 with data out, and 2 with no data and zero length and buffer.
// The timeout 0x12345678 gives each of its bytes a distinct value, so a byte-order slip shows.
INSTANTIATE_TEST_SUITE_P(
    Table, SptiPassThroughLayout,
    ::testing::Values(
        PassThroughCase{"InquiryIn", 1, 96, 0x00007FF612345000u, 7, {0x12, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0}},
        PassThroughCase{"WriteBufferOut", 0, 0x8000, 0x0000000100000200u, 90,
                        {0x3B, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x40, 0x00, 0x00}},
        PassThroughCase{"TestUnitReadyNoData", 2, 0, 0, 0x12345678u, std::vector<uint8_t>(12, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

// Decoding reads the status from byte 2, the sense length from byte 7 and the little-endian count
// from byte 12, so the bytes 0x24, 0x01 give 0x124.
TEST(SptiLayout, TheReturnedStatusSenseLengthAndTransferLengthAreRead) {
  PassThroughBlock b{};
  b[2] = 0x02;
  b[7] = 18;
  b[12] = 0x24, b[13] = 0x01;  // 0x124 bytes moved
  const PassThroughReturn r = DecodePassThrough(b);
  EXPECT_EQ(r.scsiStatus, 0x02);
  EXPECT_EQ(r.senseLength, 18);
  EXPECT_EQ(r.moved, 0x124u);
  // A sense length above 32 is clamped to the 32-byte sense area, so callers never read past it.
  b[7] = 200;  // more than the area holds
  EXPECT_EQ(DecodePassThrough(b).senseLength, 32);
}

TEST(SptiLayout, ScsiAddressIsLengthThenPortPathTargetLun) {
  // A little-endian length of 8, followed by port, path, target and lun.
  const uint8_t bytes[8] = {8, 0, 0, 0, 3, 1, 4, 0};
  ScsiAddress a;
  ASSERT_TRUE(DecodeScsiAddress(bytes, 8, a));
  EXPECT_EQ(a.port, 3);
  EXPECT_EQ(a.path, 1);
  EXPECT_EQ(a.target, 4);
  EXPECT_EQ(a.lun, 0);
  // A buffer one byte short of the eight is rejected.
  EXPECT_FALSE(DecodeScsiAddress(bytes, 7, a));
}

TEST(SptiLayout, AdapterQueryAndDescriptor) {
  const auto query = EncodeAdapterQuery();
  EXPECT_EQ(std::vector<uint8_t>(query.begin(), query.end()),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Version, Size, MaximumTransferLength 128 KiB, MaximumPhysicalPages 33, AlignmentMask 1.
  std::vector<uint8_t> d(32, 0);
  // Setting byte 10 to 0x02 makes the little-endian field at 8 hold 0x20000, which is 128 KiB.
  d[0] = 32, d[4] = 32, d[10] = 0x02, d[12] = 33, d[16] = 0x01;
  AdapterLimits limits;
  ASSERT_TRUE(DecodeAdapterDescriptor(d.data(), d.size(), limits));
  EXPECT_EQ(limits.maxTransfer, 0x20000u);
  EXPECT_EQ(limits.alignmentMask, 1u);
  // Twenty bytes are enough because the alignment mask, the last field read, ends at byte 20.
  // Nineteen bytes fail.
  EXPECT_TRUE(DecodeAdapterDescriptor(d.data(), 20, limits));
  EXPECT_FALSE(DecodeAdapterDescriptor(d.data(), 19, limits));
}

// The lock request has a value at byte 0, another at byte 4, then a 64-byte name field from byte 8
// that is zero after the name.
TEST(SptiLayout, ExclusiveLockCarriesTheCallerNameAndUnlockItsRequestAlone) {
  const auto lock = EncodeExclusiveLock("trevlomax");
  ASSERT_EQ(lock.size(), 72u);
  std::vector<uint8_t> expected(72, 0);
  expected[0] = 1;  // lock the device
  expected[4] = 1;  // whatever file system is mounted
  std::memcpy(&expected[8], "trevlomax", 9);
  EXPECT_EQ(std::vector<uint8_t>(lock.begin(), lock.end()), expected);

  // An 80-character name is cut to 63 characters, which leaves the field's last byte for the NUL.
  const auto longName = EncodeExclusiveLock(std::string(80, 'x'));
  EXPECT_EQ(longName[8 + 62], 'x');
  EXPECT_EQ(longName[8 + 63], 0);  // the name always ends in NUL within its 64 bytes

  // The unlock is only the 8-byte request with the value 2 and no name field.
  const auto unlock = EncodeExclusiveUnlock();
  EXPECT_EQ(std::vector<uint8_t>(unlock.begin(), unlock.end()), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace trevlomax::spti
