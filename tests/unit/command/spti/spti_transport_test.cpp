// The SPTI backend through its seam: what it opens, asks and sends, and what it reports.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "command/command_layer.h"
#include "command/spti/spti_transport.h"
#include "core/virtual_clock.h"
#include "support/fake_spti_device.h"
#include "support/scripted_window.h"

namespace trevlomax {
namespace {

using testing::FakeSptiOps;
using testing::FakeSptiSystem;
using testing::spti_fake::Get32;
using testing::spti_fake::Get64;

// Builds a fake device whose address query answers port, path, target and lun, and whose INQUIRY
// returns byte0 first. The default 0x05 is the value these tests treat as a usable CD/DVD drive.
FakeSptiSystem::DeviceSetup At(uint8_t port, uint8_t path, uint8_t target, uint8_t lun = 0, uint8_t byte0 = 0x05) {
  FakeSptiSystem::DeviceSetup s;
  s.address = std::array<uint8_t, 4>{port, path, target, lun};
  s.inquiryByte0 = byte0;
  return s;
}

// The doubled backslashes are C++ escapes, so kCd0 is the device path \\.\CdRom0.
const std::string kCd0 = "\\\\.\\CdRom0", kCd1 = "\\\\.\\CdRom1", kCd2 = "\\\\.\\CdRom2";

// One fake system serves both the transport and the assertions. enumeration holds how many
// pass-throughs Open sent by itself, so Commands() returns only those the test caused.
struct SptiTransportTest : ::testing::Test {
  // With no paths given, the transport tries CdRom0 to CdRom31, the range the open error messages
  // name.
  std::unique_ptr<Transport> Make(std::vector<std::string> paths = {}) {
    if (paths.empty())
      for (int n = 0; n < 32; ++n) paths.push_back("\\\\.\\CdRom" + std::to_string(n));
    return MakeSptiTransport(paths, std::make_unique<FakeSptiOps>(system));
  }
  std::unique_ptr<Transport> Opened(std::vector<std::string> paths = {}) {
    auto t = Make(std::move(paths));
    std::string reason;
    EXPECT_TRUE(t->Open(reason)) << reason;
    enumeration = system.passThroughs.size();
    // Clearing inquiryFromTable means that later INQUIRY data comes from what the test scripts in
    // system.answer.
    system.inquiryFromTable = false;
    return t;
  }
  std::vector<FakeSptiSystem::PassThrough> Commands() const { return system.CommandsAfter(enumeration); }
  FakeSptiSystem system;
  size_t enumeration = 0;
};

// A standard INQUIRY of 96 bytes: opcode 0x12 with the allocation length in CDB byte 4. The
// address packs host into the high byte and target into the low byte.
TransportRequest Inquiry96(uint16_t address, uint8_t* buffer) {
  TransportRequest r;
  r.address = address;
  r.cdb[0] = 0x12;
  r.cdb[4] = 96;
  r.direction = Direction::In;
  r.length = 96;
  r.buffer = buffer;
  r.timeoutSeconds = 90;
  return r;
}

// The devices sort as (0,0,5), (1,0,0), (1,1,0). Each distinct port and path pair gets the next
// host number, so the ids come out as 0x0005, 0x0100 and 0x0200. CdRom0 becomes host 2 because of
// its path 1.
TEST_F(SptiTransportTest, DrivesComeInBusTargetOrderAndReachTheirOwnDevice) {
  system.devices[kCd0] = At(1, 1, 0);  // the second port of an AHCI controller
  system.devices[kCd1] = At(0, 0, 5);
  system.devices[kCd2] = At(1, 0, 0);
  auto transport = Make();
  testing::ScriptedWindow window;
  ProgressState progress{window};
  VirtualClock clock;
  const uint32_t commandTimeout = 90;
  CommandLayer layer{*transport, window, progress, clock, commandTimeout};
  ASSERT_TRUE(layer.InitAspiTransport());
  EXPECT_EQ(std::vector<uint16_t>(layer.DriveTable.begin(), layer.DriveTable.begin() + layer.DriveCount),
            (std::vector<uint16_t>{0x0005, 0x0100, 0x0200}));
  // Enumeration asked each device its address, its adapter's limits and a standard INQUIRY.
  ASSERT_EQ(system.passThroughs.size(), 3u);
  // Three devices gave three pass-throughs, so each one is the 36-byte INQUIRY: opcode 0x12,
  // allocation and transfer length 36, and direction 1 (in).
  for (const auto& p : system.passThroughs) {
    EXPECT_EQ(std::vector<uint8_t>(p.block.begin() + 36, p.block.begin() + 42),
              (std::vector<uint8_t>{0x12, 0, 0, 0, 36, 0}));
    EXPECT_EQ(Get32(&p.block[12]), 36u);
    EXPECT_EQ(p.block[8], 1);
  }
  enumeration = system.passThroughs.size();

  // SelectedDrive indexes DriveTable, so 2 picks 0x0200.
  layer.SelectedDrive = 2;  // 0x0200 is CdRom0, on port 1 path 1
  EXPECT_TRUE(layer.TestUnitReady());
  const auto sent = Commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(system.handles.at(sent[0].handle), kCd0);
  const auto& b = sent[0].block;
  // The 88-byte block, header and sense area, goes to the device and comes back whole.
  EXPECT_EQ(sent[0].inSize, 88u);
  EXPECT_EQ(sent[0].outSize, 88u);
  EXPECT_EQ(b[6], 12);                  // CDB length
  EXPECT_EQ(b[7], 32);                  // sense room
  EXPECT_EQ(Get32(&b[32]), 56u);        // sense right behind the header
  EXPECT_EQ(b[8], 2);                   // no data
  EXPECT_EQ(Get32(&b[12]), 0u);
  EXPECT_EQ(Get32(&b[16]), 7u);         // the first command of the run: 7 seconds
  EXPECT_EQ(b[3], 1);                   // PathId as Windows reported it
  EXPECT_EQ(transport->NodeName(0x0200), kCd0);
}

// A device on LUN 1, or with 0x00 or 0x25 as its first INQUIRY byte, is still listed by Enumerate.
// Execute, SetTimeout and NodeName refuse it, and nothing reaches the device.
TEST_F(SptiTransportTest, OnlyCdDvdDevicesAtLun0CanBeSentAnything) {
  system.devices[kCd0] = At(0, 0, 0, 0, 0x00);  // a disk
  system.devices[kCd1] = At(0, 0, 1, 1);        // a CD/DVD device on LUN 1
  system.devices[kCd2] = At(0, 0, 2, 0, 0x25);  // nothing connected there
  auto transport = Opened();
  EXPECT_EQ(transport->Enumerate().size(), 3u);
  uint8_t buffer[96] = {}, sense[kSenseAreaSize] = {};
  for (uint16_t address : {0x0000, 0x0001, 0x0002}) {
    EXPECT_FALSE(transport->Execute(Inquiry96(address, buffer), sense).ok);
    EXPECT_FALSE(transport->SetTimeout(address, 7));
    EXPECT_EQ(transport->NodeName(address), "");
  }
  EXPECT_TRUE(Commands().empty());
}

// Three outcomes of one request. Good status brings the data and leaves sense alone. Status 0x02
// with descriptor sense (0x72) is turned into fixed sense (0x70), with the key at byte 2 and the
// codes at 12 and 13. An ioctl error zeroes every status and the residual and keeps the old sense.
TEST_F(SptiTransportTest, ExecutionJudgesTheStatusConvertsDescriptorSenseAndKeepsTheTimeout) {
  system.devices[kCd0] = At(0, 0, 3);
  auto transport = Opened();
  // The 90 seconds set here replaces the 7 used for a first command, as byte 16 of the block shows
  // below.
  EXPECT_TRUE(transport->SetTimeout(0x0003, 90));
  // A page-aligned buffer satisfies the fake's alignment, so DataBuffer is the caller's own
  // address.
  alignas(4096) uint8_t buffer[96] = {};
  uint8_t sense[kSenseAreaSize];
  std::memset(sense, 0xAB, sizeof sense);
  TransportRequest r = Inquiry96(0x0003, buffer);

  system.answer.data.assign(96, 0x5A);
  const TransportResult good = transport->Execute(r, sense);
  EXPECT_TRUE(good.ok);
  EXPECT_FALSE(good.senseDelivered);
  // The residual is the requested length minus what moved: 96 - 96 = 0 here, and 96 - 0 = 96 on
  // the check condition below.
  EXPECT_EQ(good.residual, 0);
  EXPECT_EQ(buffer[95], 0x5A);
  EXPECT_EQ(sense[2], 0xAB);  // untouched without sense
  EXPECT_EQ(Get32(&Commands().back().block[16]), 90u);
  EXPECT_EQ(Get64(&Commands().back().block[24]), reinterpret_cast<uintptr_t>(buffer));  // no copy needed

  system.answer = {};
  system.answer.scsiStatus = 0x02;
  system.answer.sense = {0x72, 0x06, 0x3F, 0x16, 0, 0, 0, 0};
  const TransportResult check = transport->Execute(r, sense);
  EXPECT_FALSE(check.ok);
  EXPECT_TRUE(check.senseDelivered);
  EXPECT_EQ(check.status, 0x02);
  EXPECT_EQ(check.driverStatus, kDriverSense);
  EXPECT_EQ(check.residual, 96);
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[2], 0x06);
  EXPECT_EQ(sense[12], 0x3F);
  EXPECT_EQ(sense[13], 0x16);

  system.answer = {};
  system.answer.error = 1117;  // the request never completed
  const TransportResult failed = transport->Execute(r, sense);
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.senseDelivered);
  EXPECT_EQ(failed.status, 0);
  EXPECT_EQ(failed.hostStatus, 0);
  EXPECT_EQ(failed.driverStatus, 0);
  EXPECT_EQ(failed.residual, 0);
  EXPECT_EQ(sense[2], 0x06);  // the last sense stays

  system.answer = {};
  // The timeout is sent unchanged even at the largest 32-bit value.
  r.timeoutSeconds = 0xFFFFFFFFu;
  transport->Execute(r, sense);
  EXPECT_EQ(Get32(&Commands().back().block[16]), 0xFFFFFFFFu);
}

// The fake demands 512-byte alignment, and storage + 1 misses it. The transport therefore sends
// from a page-aligned copy: it fills the copy before data out and copies back after data in.
TEST_F(SptiTransportTest, AMisalignedBufferGoesThroughAnAlignedCopyBothWays) {
  system.devices[kCd0] = At(0, 0, 0);
  system.devices[kCd0].alignmentMask = 0x1FF;
  auto transport = Opened();
  alignas(4096) std::array<uint8_t, 0x3000> storage;
  storage.fill(0xEE);
  uint8_t* caller = storage.data() + 1;
  uint8_t sense[kSenseAreaSize] = {};

  // Data out: the device gets the caller's bytes from an aligned copy.
  TransportRequest out;
  out.cdb[0] = 0x3B, out.cdb[1] = 0x05, out.cdb[7] = 0x20;
  out.direction = Direction::Out;
  out.length = 0x2000;
  out.buffer = caller;
  out.timeoutSeconds = 90;
  // The pattern i * 7 makes any shift in the copy show up in dataOut.
  for (uint32_t i = 0; i < out.length; ++i) caller[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(transport->Execute(out, sense).ok);
  const auto sentOut = Commands().back();
  EXPECT_EQ(Get64(&sentOut.block[24]) % 4096, 0u);
  EXPECT_EQ(sentOut.dataOut, std::vector<uint8_t>(caller, caller + out.length));

  // Data in: what the device wrote comes back; the bytes it did not write stay as they were.
  std::fill(storage.begin(), storage.end(), 0xEE);
  system.answer.data.assign(36, 0x42);
  const TransportResult in = transport->Execute(Inquiry96(0x0000, caller), sense);
  EXPECT_TRUE(in.ok);
  // The device wrote 36 of 96 bytes, so the residual is 60 and only those 36 bytes are copied
  // back.
  EXPECT_EQ(in.residual, 60);
  EXPECT_EQ(Get64(&Commands().back().block[24]) % 4096, 0u);
  EXPECT_EQ(std::vector<uint8_t>(caller, caller + 36), std::vector<uint8_t>(36, 0x42));
  EXPECT_EQ(std::vector<uint8_t>(caller + 36, caller + 96), std::vector<uint8_t>(60, 0xEE));
  // The byte just before the caller's buffer is also unchanged, so the copy-back writes nothing
  // below the buffer.
  EXPECT_EQ(storage[0], 0xEE);
}

// With a maximum of 0x8000, one byte more is refused before anything is sent, with zero status and
// host status. Exactly the maximum goes through.
TEST_F(SptiTransportTest, ATransferBeyondTheAdaptersMaximumIsRefusedUnsent) {
  system.devices[kCd0] = At(0, 0, 0);
  system.devices[kCd0].maxTransfer = 0x8000;
  auto transport = Opened();
  std::vector<uint8_t> buffer(0x10000, 0);
  uint8_t sense[kSenseAreaSize] = {};
  TransportRequest r;
  r.cdb[0] = 0x3B;
  r.direction = Direction::Out;
  r.length = 0x8001;
  r.buffer = buffer.data();
  r.timeoutSeconds = 90;
  const TransportResult refused = transport->Execute(r, sense);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.hostStatus, 0);
  EXPECT_TRUE(Commands().empty());
  r.length = 0x8000;
  EXPECT_TRUE(transport->Execute(r, sense).ok);
  EXPECT_EQ(Commands().size(), 1u);
}

// When the adapter cannot be asked, the transport assumes a 64 KiB maximum and page alignment. A
// buffer at offset 0x200 therefore still goes through an aligned copy. storage is static, so its
// 0x11000 bytes are not on the stack.
TEST_F(SptiTransportTest, AnAdapterThatCannotBeAskedGetsPageAlignmentAnd64KiB) {
  system.devices[kCd0] = At(0, 0, 0);
  system.devices[kCd0].adapterQueryFails = true;
  system.devices[kCd0].alignmentMask = 0xFFF;  // what the driver would have demanded
  auto transport = Opened();
  alignas(4096) static std::array<uint8_t, 0x11000> storage{};
  uint8_t sense[kSenseAreaSize] = {};
  TransportRequest r;
  r.cdb[0] = 0x3B;
  r.direction = Direction::Out;
  r.length = 0x10000;
  r.buffer = storage.data() + 0x200;  // sector-aligned, not page-aligned
  r.timeoutSeconds = 90;
  EXPECT_TRUE(transport->Execute(r, sense).ok);
  EXPECT_EQ(Get64(&Commands().back().block[24]) % 4096, 0u);
  // 0x10001 is over the assumed 64 KiB, so it is refused unsent and the count stays at one
  // command.
  r.length = 0x10001;
  EXPECT_FALSE(transport->Execute(r, sense).ok);
  EXPECT_EQ(Commands().size(), 1u);
}

// A device that does not answer the address query gets host 0 and its position in the path list as
// its target.
TEST_F(SptiTransportTest, WithoutAnAddressTheListPositionIsTheTarget) {
  const std::string unixSg0 = "\\\\?\\unix\\dev\\sg0", unixSg1 = "\\\\?\\unix\\dev\\sg1";
  system.devices[unixSg0] = FakeSptiSystem::DeviceSetup{};  // GET_ADDRESS not answered
  system.devices[unixSg1] = FakeSptiSystem::DeviceSetup{};
  auto transport = Opened({unixSg0, unixSg1});
  const auto ids = transport->Enumerate();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].host << 8 | ids[0].target, 0x0000);
  EXPECT_EQ(ids[1].host << 8 | ids[1].target, 0x0001);
  EXPECT_EQ(transport->NodeName(0x0001), unixSg1);
  uint8_t buffer[96] = {}, sense[kSenseAreaSize] = {};
  transport->Execute(Inquiry96(0x0001, buffer), sense);
  EXPECT_EQ(system.handles.at(Commands().back().handle), unixSg1);
}

// Only the first path that reports a given port, path, target and lun becomes a drive, and
// NodeName keeps that first path's name.
TEST_F(SptiTransportTest, TheSecondDeviceWithTheSameAddressIsLeftOutAsOnLinux) {
  // Two paths to one device (a drive letter and its CdRom name) report the same address.
  system.devices[kCd0] = At(0, 0, 1);
  system.devices["\\\\.\\E:"] = At(0, 0, 1);
  auto transport = Make({kCd0, "\\\\.\\E:"});
  testing::ScriptedWindow window;
  ProgressState progress{window};
  VirtualClock clock;
  const uint32_t commandTimeout = 90;
  CommandLayer layer{*transport, window, progress, clock, commandTimeout};
  ASSERT_TRUE(layer.InitAspiTransport());
  EXPECT_EQ(layer.DriveCount, 1);
  EXPECT_EQ(transport->NodeName(0x0001), kCd0);
}

struct OpenCase {
  const char* name;
  std::vector<std::pair<int, uint32_t>> devices;  // CdRom number, open error (0: opens and answers)
  bool usable;
  const char* reason;
};

// Adds a table row to the shared fixture; each row lists which CdRom numbers exist and how they
// open.
class SptiOpen : public SptiTransportTest, public ::testing::WithParamInterface<OpenCase> {};

// Open succeeds when at least one device opens. The reason names the first failure in path order
// even when Open succeeds, or says that none exists. Release must close every handle that was
// opened.
TEST_P(SptiOpen, UsableWhenADeviceOpensWithTheFirstProblemAsTheReason) {
  const OpenCase& c = GetParam();
  for (const auto& [n, error] : c.devices) {
    auto setup = At(0, 0, static_cast<uint8_t>(n));
    setup.openError = error;
    system.devices["\\\\.\\CdRom" + std::to_string(n)] = setup;
  }
  auto transport = Make();
  std::string reason;
  EXPECT_EQ(transport->Open(reason), c.usable);
  EXPECT_EQ(reason, c.reason);
  transport->Release();
  EXPECT_EQ(system.closed.size(), system.handles.size());
}

// Errors 5 and 32 become the system texts shown, and error 5 adds the hint to run as
// administrator. Gaps between CdRom numbers give no message.
INSTANTIATE_TEST_SUITE_P(
    Table, SptiOpen,
    ::testing::Values(
        OpenCase{"NoDevices", {}, false, "no CD/DVD device: none of \\\\.\\CdRom0 to \\\\.\\CdRom31 exists"},
        OpenCase{"NotAdministrator", {{0, 5}, {3, 5}}, false,
                 "cannot open \\\\.\\CdRom0: Access is denied; run as administrator"},
        OpenCase{"SomeRefused", {{0, 5}, {1, 0}}, true,
                 "cannot open \\\\.\\CdRom0: Access is denied; run as administrator"},
        OpenCase{"GapsAreNoProblem", {{2, 0}, {7, 0}}, true, ""},
        OpenCase{"InUseElsewhere", {{4, 32}}, false,
                 "cannot open \\\\.\\CdRom4: The process cannot access the file because it is being used by another "
                 "process"}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that opens but fails INQUIRY still lets Open succeed. The reason records the failure
// and the device is listed with type 0x1F.
TEST_F(SptiTransportTest, ADeviceThatPassesNoCommandIsNoDriveAndSaysSo) {
  // Wine's own \\.\CdRom0 opens but passes nothing through.
  system.devices[kCd0] = At(0, 0, 0);
  system.devices[kCd0].answersInquiry = false;
  auto transport = Make();
  std::string reason;
  EXPECT_TRUE(transport->Open(reason));
  EXPECT_EQ(reason, kCd0 + ": no answer to INQUIRY through the SCSI pass-through (Incorrect function)");
  ASSERT_EQ(transport->Enumerate().size(), 1u);
  EXPECT_EQ(transport->Enumerate()[0].type, 0x1F);
}

// lockError is the result the fake gives to the exclusive-access request. The expected claim,
// detail text, command delivery and unlock all follow from it.
struct ClaimCase {
  const char* name;
  uint32_t lockError;
  DriveClaim claim;
  const char* detail;
  bool commandsReachTheDrive;
  bool unlockedAtRelease;
};

class SptiClaimTransport : public SptiTransportTest, public ::testing::WithParamInterface<ClaimCase> {};

// ClaimForUpdate sends one lock request (0x2C05C) carrying the name "trevlomax". A second claim on
// a drive already held sends nothing more. Release unlocks only a drive it locked, then closes the
// one handle.
TEST_P(SptiClaimTransport, TheUpdateLocksTheDriveWhereWindowsAllows) {
  const ClaimCase& c = GetParam();
  system.devices[kCd1] = At(0, 0, 1);
  system.devices[kCd1].lockError = c.lockError;
  auto transport = Opened();
  system.calls.clear();
  std::string detail;
  EXPECT_EQ(transport->ClaimForUpdate(0x0001, detail), c.claim);
  EXPECT_EQ(detail, c.detail);
  ASSERT_EQ(system.calls.size(), 1u);
  EXPECT_EQ(system.calls[0].code, 0x2C05Cu);
  std::vector<uint8_t> lock(72, 0);
  lock[0] = 1, lock[4] = 1;
  std::memcpy(&lock[8], "trevlomax", 9);
  EXPECT_EQ(system.calls[0].in, lock);

  uint8_t buffer[96] = {}, sense[kSenseAreaSize] = {};
  transport->Execute(Inquiry96(0x0001, buffer), sense);
  // Under HeldByOther, Execute sends nothing to the drive.
  EXPECT_EQ(Commands().size(), c.commandsReachTheDrive ? 1u : 0u);
  if (c.claim == DriveClaim::Exclusive) {
    EXPECT_EQ(transport->ClaimForUpdate(0x0001, detail), DriveClaim::Exclusive);
  }
  EXPECT_EQ(system.calls.size(), 1u) << "a drive already held is not locked again";

  system.calls.clear();
  transport->Release();
  EXPECT_EQ(system.calls.size(), c.unlockedAtRelease ? 1u : 0u);
  if (c.unlockedAtRelease) {
    EXPECT_EQ(system.calls[0].in, (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
  }
  EXPECT_EQ(system.closed.size(), 1u);
}

// Error 0 gives the lock. Error 5 means another program holds it. Error 1 means locking is not
// available, so the drive stays shared and commands still reach it.
INSTANTIATE_TEST_SUITE_P(
    Table, SptiClaimTransport,
    ::testing::Values(
        ClaimCase{"Locked", 0, DriveClaim::Exclusive, "", true, true},
        ClaimCase{"LockedByAnother", 5, DriveClaim::HeldByOther,
                  "\\\\.\\CdRom1 is locked for exclusive access by another program", false, false},
        ClaimCase{"NoLockUnderWine", 1, DriveClaim::Shared,
                  "\\\\.\\CdRom1 cannot be locked for exclusive access here (Incorrect function), so other programs "
                  "can still reach it",
                  true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two opened devices give handles 100 and 101. The second Release and the destruction at the end
// of the scope must not close them again; sorting makes the order of closing irrelevant.
TEST_F(SptiTransportTest, ReleaseClosesEveryHandleExactlyOnce) {
  system.devices[kCd0] = At(0, 0, 0);
  system.devices[kCd1] = At(0, 0, 1, 0, 0x00);
  {
    auto transport = Opened();
    transport->Release();
    transport->Release();
  }
  std::vector<SptiHandle> closed = system.closed;
  std::sort(closed.begin(), closed.end());
  EXPECT_EQ(closed, (std::vector<SptiHandle>{100, 101}));
}

}  // namespace
}  // namespace trevlomax
