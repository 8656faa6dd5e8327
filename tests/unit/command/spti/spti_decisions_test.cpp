// The SPTI backend's decisions, case by case: device paths, limits and buffers, addresses,
// outcomes and locks.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "command/spti/spti_decisions.h"
#include "command/spti/spti_device_ops.h"

namespace trevlomax::spti {
namespace {

// No override, an empty one, or one of only separators gives \\.\CdRom0 to \\.\CdRom31; otherwise
// the override is split at ';' and empty pieces are dropped.
TEST(SptiDevicePaths, DefaultsOrTheOverrideList) {
  const std::vector<std::string> defaults = DevicePaths(nullptr);
  ASSERT_EQ(defaults.size(), 32u);
  EXPECT_EQ(defaults.front(), "\\\\.\\CdRom0");
  EXPECT_EQ(defaults[10], "\\\\.\\CdRom10");
  EXPECT_EQ(defaults.back(), "\\\\.\\CdRom31");
  EXPECT_EQ(DevicePaths(""), defaults);
  EXPECT_EQ(DevicePaths(";;"), defaults);
  EXPECT_EQ(DevicePaths("\\\\?\\unix\\dev\\sg0"), std::vector<std::string>{"\\\\?\\unix\\dev\\sg0"});
  EXPECT_EQ(DevicePaths("\\\\.\\E:;;\\\\?\\unix\\dev\\sr0;"),
            (std::vector<std::string>{"\\\\.\\E:", "\\\\?\\unix\\dev\\sr0"}));
}

struct LimitsCase {
  const char* name;
  std::optional<AdapterLimits> reported;
  // The expected maxTransfer and alignmentMask after LimitsFrom, and the BounceAlignment of that
  // result.
  uint32_t maxTransfer, alignmentMask, bounceAlignment;
};

class SptiLimits : public ::testing::TestWithParam<LimitsCase> {};

// An unreported adapter gets 65536 bytes and mask 4095; a reported maximum of 0 becomes 65536, and
// an all-ones mask becomes 4095. In these rows, the bounce alignment is the larger of 4096 and
// mask+1, so mask 0x1FFF gives 8192.
TEST_P(SptiLimits, ReportedLimitsOrSafeDefaults) {
  const LimitsCase& c = GetParam();
  const TransferLimits l = LimitsFrom(c.reported);
  EXPECT_EQ(l.maxTransfer, c.maxTransfer);
  EXPECT_EQ(l.alignmentMask, c.alignmentMask);
  EXPECT_EQ(BounceAlignment(l), c.bounceAlignment);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SptiLimits,
    ::testing::Values(LimitsCase{"NotReported", std::nullopt, 65536, 4095, 4096},
                      LimitsCase{"WordAligned128K", AdapterLimits{0x20000, 1}, 0x20000, 1, 4096},
                      LimitsCase{"NoAlignment", AdapterLimits{0x10000, 0}, 0x10000, 0, 4096},
                      LimitsCase{"NoMaximumGiven", AdapterLimits{0, 3}, 65536, 3, 4096},
                      LimitsCase{"LargerThanAPage", AdapterLimits{0x40000, 0x1FFF}, 0x40000, 0x1FFF, 8192},
                      LimitsCase{"AbsurdMask", AdapterLimits{0x10000, 0xFFFFFFFF}, 0x10000, 4095, 4096}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlanCase {
  const char* name;
  uint64_t address;
  uint32_t length;
  BufferPlan plan;
};

class SptiBufferPlan : public ::testing::TestWithParam<PlanCase> {};

// With mask 0x1FF, address 0x10000200 has no low bits set and goes direct, while 0x10000010 leaves
// 0x10 and is bounced. A zero length needs no alignment, and any length over 0x10000 is refused,
// even when the buffer is also misaligned.
TEST_P(SptiBufferPlan, DirectBouncedOrRefused) {
  const PlanCase& c = GetParam();
  TransferLimits limits;
  limits.maxTransfer = 0x10000;
  limits.alignmentMask = 0x1FF;
  EXPECT_EQ(PlanBuffer(c.address, c.length, limits), c.plan);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SptiBufferPlan,
    ::testing::Values(PlanCase{"Aligned", 0x10000200, 96, BufferPlan::Direct},
                      PlanCase{"Misaligned", 0x10000010, 96, BufferPlan::Bounce},
                      PlanCase{"NoDataNeedsNoAlignment", 0x10000010, 0, BufferPlan::Direct},
                      PlanCase{"TheMaximumItself", 0x10000000, 0x10000, BufferPlan::Direct},
                      PlanCase{"OneBeyondTheMaximum", 0x10000000, 0x10001, BufferPlan::Refuse},
                      PlanCase{"BeyondTheMaximumAndMisaligned", 0x10000001, 0x20000, BufferPlan::Refuse}),
    [](const auto& info) { return std::string(info.param.name); });

// PassThroughFor copies all 12 CDB bytes and takes pathId from the address's second field; it
// passes the given buffer address and the timeout through.
TEST(SptiPassThroughFor, TheRequestBecomesTheHeaderFields) {
  TransportRequest r;
  r.cdb[0] = 0x3B, r.cdb[1] = 0x05, r.cdb[11] = 0xAA;
  r.direction = Direction::Out;
  r.length = 0x2000;
  r.timeoutSeconds = 90;
  const ScsiAddress a{2, 1, 0, 0};
  PassThroughFields f = PassThroughFor(r, a, 0x5000);
  // dataIn is 0 for Out, 1 for In and 2 for None.
  EXPECT_EQ(f.dataIn, 0);
  EXPECT_EQ(f.length, 0x2000u);
  EXPECT_EQ(f.buffer, 0x5000u);
  EXPECT_EQ(f.timeoutSeconds, 90u);
  EXPECT_EQ(f.pathId, 1);
  EXPECT_EQ(f.cdb[0], 0x3B);
  EXPECT_EQ(f.cdb[11], 0xAA);

  r.direction = Direction::In;
  EXPECT_EQ(PassThroughFor(r, a, 0x5000).dataIn, 1);
  r.length = 0;  // a data-in command with nothing to move
  f = PassThroughFor(r, a, 0x5000);
  EXPECT_EQ(f.dataIn, 1);
  // A zero length sends a null buffer but keeps the data-in direction.
  EXPECT_EQ(f.buffer, 0u);

  r.direction = Direction::None;
  r.length = 16;
  f = PassThroughFor(r, a, 0x5000);
  EXPECT_EQ(f.dataIn, 2);
  // No data direction clears both length and buffer, even though the request says 16 bytes.
  EXPECT_EQ(f.length, 0u);
  EXPECT_EQ(f.buffer, 0u);
}

// One pass-through ending, paired with the TransportResult fields it must produce.
struct JudgeCase {
  const char* name;
  bool called;
  uint8_t scsiStatus;
  std::vector<uint8_t> sense;  // delivered
  uint32_t moved, requested;
  // As the sg backend reports the same ending.
  bool ok, senseDelivered;
  uint8_t status;
  uint16_t driverStatus;
  int32_t residual;
  uint8_t senseKeyByte;  // byte 2 of the area afterwards (0xEE: untouched)
};

// Builds 18 bytes of fixed sense: response code 0x70, the key at byte 2, additional length 10 at
// byte 7 and the ASC at byte 12.
std::vector<uint8_t> Fixed(uint8_t key, uint8_t asc) {
  std::vector<uint8_t> s(18, 0);
  s[0] = 0x70, s[2] = key, s[7] = 10, s[12] = asc;
  return s;
}

class SptiJudge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(SptiJudge, TheOutcomeIsReportedAsTheSgBackendReportsIt) {
  const JudgeCase& c = GetParam();
  PassThroughReturn back;
  back.scsiStatus = c.scsiStatus;
  back.senseLength = static_cast<uint8_t>(c.sense.size());
  back.moved = c.moved;
  // The delivered sense sits in a 32-byte block, and senseLength tells the judge how many of those
  // bytes are real.
  std::array<uint8_t, 32> delivered{};
  std::copy(c.sense.begin(), c.sense.end(), delivered.begin());
  std::array<uint8_t, kSenseAreaSize> area;
  area.fill(0xEE);
  const TransportResult r = JudgePassThrough(c.called, back, delivered.data(), c.requested, area.data());
  EXPECT_EQ(r.ok, c.ok);
  EXPECT_EQ(r.senseDelivered, c.senseDelivered);
  EXPECT_EQ(r.status, c.status);
  // Every row expects a host status of 0.
  EXPECT_EQ(r.hostStatus, 0);
  EXPECT_EQ(r.driverStatus, c.driverStatus);
  EXPECT_EQ(r.residual, c.residual);
  EXPECT_EQ(area[2], c.senseKeyByte);
}

// Residual is requested minus moved, never below 0: 36 of 96 leaves 60, and 100 of 96 leaves 0.
// CHECK CONDITION with sense reports driver status 0x08 and fills the area, converting descriptor
// sense so that key 5 lands at byte 2. Without sense, the driver status stays 0 and the area keeps
// its 0xEE fill.
INSTANTIATE_TEST_SUITE_P(
    Table, SptiJudge,
    ::testing::Values(
        // DeviceIoControl failed: the shape of a failed SG_IO, whatever the block holds.
        JudgeCase{"CallFailed", false, 0x02, Fixed(0x06, 0x29), 0, 96, false, false, 0, 0, 0, 0xEE},
        JudgeCase{"Good", true, 0x00, {}, 96, 96, true, false, 0, 0, 0, 0xEE},
        JudgeCase{"ShortAnswer", true, 0x00, {}, 36, 96, true, false, 0, 0, 60, 0xEE},
        JudgeCase{"CheckConditionWithSense", true, 0x02, Fixed(0x06, 0x29), 0, 0, false, true, 0x02, 0x08, 0, 0x06},
        JudgeCase{"DescriptorSenseBecomesFixed", true, 0x02, {0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0}, 0, 96, false,
                  true, 0x02, 0x08, 96, 0x05},
        JudgeCase{"CheckConditionWithoutSense", true, 0x02, {}, 0, 0, false, false, 0x02, 0, 0, 0xEE},
        JudgeCase{"Busy", true, 0x08, {}, 0, 96, false, false, 0x08, 0, 96, 0xEE},
        JudgeCase{"MovedMoreThanAskedIsNoNegativeResidual", true, 0x00, {}, 100, 96, true, false, 0, 0, 0, 0xEE}),
    [](const auto& info) { return std::string(info.param.name); });

// The type is the low five bits of INQUIRY byte 0; a qualifier of 1 (as in 0x25), a failed call,
// or zero bytes returned each give 0x1F.
TEST(SptiPeripheralType, OnlyAConnectedDeviceThatAnsweredHasAType) {
  const uint8_t cd[1] = {0x05}, notConnected[1] = {0x25}, disk[1] = {0x00};
  EXPECT_EQ(PeripheralType(true, cd, 36), 5);
  EXPECT_EQ(PeripheralType(true, disk, 36), 0);
  EXPECT_EQ(PeripheralType(true, notConnected, 36), 0x1F);
  EXPECT_EQ(PeripheralType(false, cd, 36), 0x1F);
  EXPECT_EQ(PeripheralType(true, cd, 0), 0x1F);
}

struct AddressCase {
  const char* name;
  std::vector<std::optional<ScsiAddress>> addresses;
  std::vector<std::optional<std::array<uint8_t, 3>>> ids;  // host, target, lun
};

class SptiAddresses : public ::testing::TestWithParam<AddressCase> {};

// Each distinct (port, path) pair becomes a host, numbered in sorted order; target and lun are
// copied, and channel is 0 in every case.
TEST_P(SptiAddresses, EveryBusGetsAHostOfItsOwn) {
  const AddressCase& c = GetParam();
  const auto ids = AssignDeviceIds(c.addresses);
  ASSERT_EQ(ids.size(), c.ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_EQ(ids[i].has_value(), c.ids[i].has_value()) << i;
    if (!ids[i]) continue;
    EXPECT_EQ(ids[i]->host, (*c.ids[i])[0]) << i;
    EXPECT_EQ(ids[i]->channel, 0) << i;
    EXPECT_EQ(ids[i]->target, (*c.ids[i])[1]) << i;
    EXPECT_EQ(ids[i]->lun, (*c.ids[i])[2]) << i;
  }
}

using A = ScsiAddress;
using Id = std::array<uint8_t, 3>;
// In PortsWithGaps the buses sort as (0,0), (5,0) and (9,2), giving hosts 0, 1 and 2. In
// SomeWithout, the addressed buses take hosts 0 and 1, and the device with no address gets the
// next host, 2, with its list position 1 as its target.
INSTANTIATE_TEST_SUITE_P(
    Table, SptiAddresses,
    ::testing::Values(
        // Two drives on one AHCI controller differ only by PathId.
        AddressCase{"AhciPorts", {A{2, 1, 0, 0}, A{2, 0, 0, 0}}, {Id{1, 0, 0}, Id{0, 0, 0}}},
        // Master and slave on one IDE channel share a bus.
        AddressCase{"IdeMasterAndSlave", {A{1, 0, 0, 0}, A{1, 0, 1, 0}}, {Id{0, 0, 0}, Id{0, 1, 0}}},
        AddressCase{"PortsWithGaps", {A{5, 0, 0, 0}, A{0, 0, 3, 0}, A{9, 2, 0, 1}},
                    {Id{1, 0, 0}, Id{0, 3, 0}, Id{2, 0, 1}}},
        // No address (wine's unix paths): one bus, the position in the list as the target.
        AddressCase{"NoAddresses", {std::nullopt, std::nullopt}, {Id{0, 0, 0}, Id{0, 1, 0}}},
        AddressCase{"SomeWithout", {A{0, 0, 0, 0}, std::nullopt, A{1, 0, 0, 0}},
                    {Id{0, 0, 0}, Id{2, 1, 0}, Id{1, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// 257 buses would need hosts 0 to 256, but the host is one byte, so the last bus in order,
// (255,0), gets no id.
TEST(SptiAddresses, ABusBeyondTheHostByteLeavesItsDevicesOut) {
  std::vector<std::optional<ScsiAddress>> many;
  for (int port = 0; port < 256; ++port) many.push_back(A{static_cast<uint8_t>(port), 0, 0, 0});
  // Path 1 on port 0 makes (0,1) the second bus, which moves every later port up by one host.
  many.push_back(A{0, 1, 0, 0});
  // Buses in order: (0,0) host 0, (0,1) host 1, (1,0) host 2 ... (254,0) host 255, (255,0) none.
  const auto ids = AssignDeviceIds(many);
  EXPECT_EQ(ids[256]->host, 1);
  EXPECT_EQ(ids[254]->host, 255);
  EXPECT_FALSE(ids[255].has_value());
}

struct ClaimCase {
  const char* name;
  bool locked;
  uint32_t error;
  DriveClaim claim;
  const char* detail;
};

class SptiClaim : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(SptiClaim, TheLockOutcomeIsTheClaim) {
  const ClaimCase& c = GetParam();
  // detail starts non-empty to show that ClaimFromLock overwrites it and clears it when the lock
  // succeeds.
  std::string detail = "left over";
  EXPECT_EQ(ClaimFromLock(c.locked, c.error, "\\\\.\\CdRom1", detail), c.claim);
  EXPECT_EQ(detail, c.detail);
}

// A lock refused with access denied means another program holds the drive. Invalid function or not
// supported means locking is not offered, and the detail is worded with the system message. Any
// other code is shown by its number. Every failure except access denied falls back to Shared.
INSTANTIATE_TEST_SUITE_P(
    Table, SptiClaim,
    ::testing::Values(
        ClaimCase{"Locked", true, 0, DriveClaim::Exclusive, ""},
        ClaimCase{"LockedByAnother", false, win32::kAccessDenied, DriveClaim::HeldByOther,
                  "\\\\.\\CdRom1 is locked for exclusive access by another program"},
        ClaimCase{"NotOfferedIncorrectFunction", false, win32::kInvalidFunction, DriveClaim::Shared,
                  "\\\\.\\CdRom1 cannot be locked for exclusive access here (Incorrect function), so other programs "
                  "can still reach it"},
        ClaimCase{"NotOfferedNotSupported", false, win32::kNotSupported, DriveClaim::Shared,
                  "\\\\.\\CdRom1 cannot be locked for exclusive access here (The request is not supported), so "
                  "other programs can still reach it"},
        ClaimCase{"OtherError", false, 1117, DriveClaim::Shared,
                  "\\\\.\\CdRom1 could not be locked for exclusive access (Windows error 1117), so other programs "
                  "can still reach it"}),
    [](const auto& info) { return std::string(info.param.name); });

// Access denied gets the administrator hint appended, while a sharing violation gives only the
// system message.
TEST(SptiOpenFailure, AccessDeniedAsksForAdministratorRights) {
  EXPECT_EQ(OpenFailureReason("\\\\.\\CdRom0", win32::kAccessDenied),
            "cannot open \\\\.\\CdRom0: Access is denied; run as administrator");
  EXPECT_EQ(OpenFailureReason("\\\\.\\CdRom2", win32::kSharingViolation),
            "cannot open \\\\.\\CdRom2: The process cannot access the file because it is being used by another "
            "process");
}

}  // namespace
}  // namespace trevlomax::spti
