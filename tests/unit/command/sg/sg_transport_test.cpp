/*
 * These tests run the sg transport against FakeKernel, which FakeOps hands to the transport in
 * place of the system calls. Each test lists nodes under /x, lets Open enumerate them, then
 * inspects the fake's record of open descriptors, SG_IO calls and closes. Open comes before
 * Enumerate, Execute, SetTimeout or ClaimForUpdate in every test. ClaimForUpdate reopens a drive's
 * node by its path and decides whether the update holds it exclusively, shares it, or must stop.
 * Two tests use a real temporary directory to check node listing and the path taken when no fake
 * ops are given.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "command/command_layer.h"
#include "command/sg/sg_nodes.h"
#include "command/sg/sg_transport.h"
#include "core/virtual_clock.h"
#include "support/fake_sg_kernel.h"
#include "support/scripted_window.h"

namespace trevlomax {
namespace {

using testing::FakeKernel;
using testing::FakeOps;

// Type 5 is used for CD/DVD devices and 0 for a disk, as the test comments name them.
DeviceId Id(uint8_t host, uint8_t channel, uint8_t target, uint8_t lun, uint8_t type) {
  DeviceId d;
  d.host = host;
  d.channel = channel;
  d.target = target;
  d.lun = lun;
  d.type = type;
  return d;
}

struct SgTransportTest : ::testing::Test {
  // Records the node's setup under its path and also lists it, the two places the fake is read
  // from.
  void AddNode(const std::string& path, FakeKernel::NodeSetup setup) {
    kernel.nodes[path] = setup;
    kernel.listing.push_back(path);
  }
  FakeKernel::NodeSetup Node(DeviceId id) {
    FakeKernel::NodeSetup s;
    s.id = id;
    return s;
  }
  // Every transport here scans the directory /x.
  std::unique_ptr<Transport> Make() { return MakeSgTransport("/x", std::make_unique<FakeOps>(kernel)); }
  // The drive at 0:1 as /x/sg3, reopened for the update as `setup` says; the transport opened.
  std::unique_ptr<Transport> OpenWithDriveAtSg3(FakeKernel::NodeSetup setup) {
    AddNode("/x/sg3", setup);
    auto transport = Make();
    std::string reason;
    // Fails the test, with the transport's reason, if enumeration cannot open the node.
    EXPECT_TRUE(transport->Open(reason)) << reason;
    return transport;
  }
  // TEST UNIT READY to the drive at 0:1.
  static void SendToDrive(Transport& transport) {
    uint8_t buffer[8] = {}, sense[kSenseAreaSize] = {};
    TransportRequest request;
    // Address 0x0001 is host 0, target 1: the high byte is the host and the low byte the target,
    // as the DriveTable values show; the other request fields keep their defaults.
    request.address = 0x0001;
    request.buffer = buffer;
    transport.Execute(request, sense);
  }
  FakeKernel kernel;
};

// DriveTable lists addresses sorted by host, then target, whatever node each sits on: Id(0,0,2)
// gives 0x0002, Id(0,0,5) gives 0x0005 and Id(1,0,0) gives 0x0100.
TEST_F(SgTransportTest, DrivesComeInHostChannelTargetOrderAndReachTheirOwnNode) {
  AddNode("/x/sg0", Node(Id(1, 0, 0, 0, 5)));
  AddNode("/x/sg1", Node(Id(0, 0, 5, 0, 5)));
  AddNode("/x/sg2", Node(Id(0, 0, 2, 0, 5)));
  auto transport = Make();
  testing::ScriptedWindow window;
  ProgressState progress{window};
  VirtualClock clock;
  uint32_t commandTimeout = 0;  // seconds, read live by the layer
  commandTimeout = 90;
  CommandLayer layer{*transport, window, progress, clock, commandTimeout};
  ASSERT_TRUE(layer.InitAspiTransport());
  EXPECT_EQ(std::vector<uint16_t>(layer.DriveTable.begin(), layer.DriveTable.begin() + layer.DriveCount),
            (std::vector<uint16_t>{0x0002, 0x0005, 0x0100}));

  layer.SelectedDrive = 1;  // 0:5 lives on sg1
  EXPECT_TRUE(layer.TestUnitReady());
  ASSERT_EQ(kernel.ios.size(), 1u);
  // openFds maps each descriptor to the path it was opened for, which shows the command went to
  // sg1 and not to the first node.
  EXPECT_EQ(kernel.openFds.at(kernel.ios[0].fd), "/x/sg1");
  EXPECT_EQ(kernel.ios[0].timeoutMs, 7000u);  // the first command of the run
  // At least 18 bytes of sense room are offered, enough for fixed-format sense.
  EXPECT_GE(kernel.ios[0].senseMax, 18);
}

// Devices that are not CD/DVD, or not at LUN 0, are still enumerated, but they refuse every
// command and timeout change without any SG_IO reaching the kernel.
TEST_F(SgTransportTest, OnlyCdDvdDevicesAtLun0CanBeSentAnything) {
  AddNode("/x/sg0", Node(Id(0, 0, 0, 0, 0)));  // a disk
  AddNode("/x/sg1", Node(Id(0, 0, 1, 1, 5)));  // a CD/DVD device on LUN 1
  auto transport = Make();
  std::string reason;
  ASSERT_TRUE(transport->Open(reason));
  EXPECT_EQ(transport->Enumerate().size(), 2u);
  uint8_t cdb[12] = {0x3B, 0x05};
  uint8_t buffer[4] = {};
  uint8_t sense[kSenseAreaSize] = {};
  // 0x0000 is the disk at target 0, and 0x0001 is the LUN 1 device at target 1.
  for (uint16_t address : {0x0000, 0x0001}) {
    TransportRequest r;
    r.address = address;
    std::memcpy(r.cdb, cdb, 12);
    r.direction = Direction::Out;
    r.length = 4;
    r.buffer = buffer;
    r.timeoutSeconds = 90;
    EXPECT_FALSE(transport->Execute(r, sense).ok);
    EXPECT_FALSE(transport->SetTimeout(address, 7));
  }
  EXPECT_TRUE(kernel.ios.empty());
}

// One INQUIRY request for 96 bytes (opcode 0x12, allocation length in byte 4) is sent four times
// against different scripted answers.
TEST_F(SgTransportTest, ExecutionJudgesTheStatusAndConvertsDescriptorSense) {
  AddNode("/x/sg0", Node(Id(0, 0, 3, 0, 5)));
  auto transport = Make();
  std::string reason;
  ASSERT_TRUE(transport->Open(reason));
  EXPECT_TRUE(transport->SetTimeout(0x0003, 90));

  uint8_t buffer[96] = {};
  uint8_t sense[kSenseAreaSize];
  std::memset(sense, 0xAB, sizeof sense);
  TransportRequest r;
  r.address = 0x0003;
  r.cdb[0] = 0x12;
  r.cdb[4] = 96;
  r.direction = Direction::In;
  r.length = 96;
  r.buffer = buffer;
  r.timeoutSeconds = 90;

  TransportResult good = transport->Execute(r, sense);
  EXPECT_TRUE(good.ok);
  EXPECT_FALSE(good.senseDelivered);
  EXPECT_EQ(sense[2], 0xAB);  // untouched without sense
  // timeoutSeconds of 90 reaches SG_IO as 90000 milliseconds.
  EXPECT_EQ(kernel.ios.back().timeoutMs, 90000u);
  EXPECT_EQ(kernel.ios.back().direction, Direction::In);
  EXPECT_EQ(kernel.ios.back().length, 96u);

  // CHECK CONDITION with driver sense and descriptor-format sense 6/3F/16; the transport must
  // convert it to fixed form in the area.
  kernel.answer.status = 0x02;
  kernel.answer.driverStatus = 0x08;
  kernel.answer.info = 1;
  kernel.senseToWrite = {0x72, 0x06, 0x3F, 0x16, 0, 0, 0, 0};
  TransportResult check = transport->Execute(r, sense);
  EXPECT_FALSE(check.ok);
  EXPECT_TRUE(check.senseDelivered);
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[2], 0x06);
  EXPECT_EQ(sense[12], 0x3F);
  EXPECT_EQ(sense[13], 0x16);

  // Resetting the answer to a default completion keeps the previous case's status fields out of
  // this one.
  kernel.answer = SgCompletion{};
  kernel.answer.hostStatus = 0x03;  // DID_TIME_OUT
  kernel.answer.info = 1;
  kernel.senseToWrite.clear();
  // A host time-out fails with no sense delivered.
  TransportResult hostError = transport->Execute(r, sense);
  EXPECT_FALSE(hostError.ok);
  EXPECT_FALSE(hostError.senseDelivered);
  EXPECT_EQ(sense[2], 0x06);  // the last sense stays

  // 0xFFFFFFFF seconds times 1000 does not fit in 32 bits, so the millisecond value must be
  // clamped to 0xFFFFFFFF.
  r.timeoutSeconds = 0xFFFFFFFFu;
  kernel.answer = SgCompletion{};
  transport->Execute(r, sense);
  EXPECT_EQ(kernel.ios.back().timeoutMs, 0xFFFFFFFFu);  // saturates instead of wrapping
}

// When every node fails to open, Open returns false and the reason names the first refused node
// with a hint to run as root; Release then has nothing to close.
TEST_F(SgTransportTest, NoPermissionAnywhereIsUnusableWithAReason) {
  FakeKernel::NodeSetup denied;
  denied.openError = EACCES;
  AddNode("/x/sg0", denied);
  AddNode("/x/sg1", denied);
  auto transport = Make();
  std::string reason;
  EXPECT_FALSE(transport->Open(reason));
  EXPECT_EQ(reason, "cannot open /x/sg0: Permission denied \xE2\x80\x94 run as root");
  transport->Release();
  EXPECT_TRUE(kernel.closed.empty());
}

// Open succeeds if any node yields a device and keeps the reason as a warning. Here sg0 is
// refused, sg1 opens but is not an sg device and is closed, and sg2 is the one device enumerated.
TEST_F(SgTransportTest, SomeUnopenableNodesLeaveAWarningAndTheRestUsable) {
  FakeKernel::NodeSetup denied;
  denied.openError = EACCES;
  AddNode("/x/sg0", denied);
  FakeKernel::NodeSetup notSg = Node(Id(0, 0, 0, 0, 5));
  notSg.isSg = false;
  AddNode("/x/sg1", notSg);
  AddNode("/x/sg2", Node(Id(0, 0, 1, 0, 5)));
  auto transport = Make();
  std::string reason;
  EXPECT_TRUE(transport->Open(reason));
  EXPECT_EQ(reason, "cannot open /x/sg0: Permission denied \xE2\x80\x94 run as root");
  ASSERT_EQ(transport->Enumerate().size(), 1u);
  EXPECT_EQ(kernel.closed.size(), 1u);  // the node that was no sg device
}

// With an empty listing, the reason mentions the directory and stays on a single line.
TEST_F(SgTransportTest, NoNodesIsUnusable) {
  auto transport = Make();
  std::string reason;
  EXPECT_FALSE(transport->Open(reason));
  EXPECT_NE(reason.find("/x"), std::string::npos);
  EXPECT_EQ(reason.find('\n'), std::string::npos);
}

// Both nodes stay open after Open, the disk included, and neither a second Release nor the
// destructor closes any descriptor again.
TEST_F(SgTransportTest, ReleaseClosesEveryDescriptorExactlyOnce) {
  AddNode("/x/sg0", Node(Id(0, 0, 0, 0, 5)));
  AddNode("/x/sg1", Node(Id(0, 0, 1, 0, 0)));
  {
    auto transport = Make();
    std::string reason;
    ASSERT_TRUE(transport->Open(reason));
    transport->Release();
    transport->Release();
  }
  std::vector<int> closed = kernel.closed;
  std::sort(closed.begin(), closed.end());
  // Sorting keeps the check independent of close order.
  EXPECT_EQ(closed, (std::vector<int>{10, 11}));
}

// Only names made of sg followed by digits are kept, ordered by number so that sg2 comes before
// sg10; a missing directory gives an empty list rather than an error.
TEST(SgNodes, ListsSgNodesInNumericOrder) {
  const std::string dir = std::string(TREVLOMAX_TEST_TMP) + "/sg_nodes";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Constructing an std::ofstream on each path creates an empty regular file.
  for (const char* name : {"sg10", "sg2", "sg0", "sgx", "sda", "sg", "sg1a"}) std::ofstream(dir + "/" + name);
  EXPECT_EQ(ListSgNodes(dir), (std::vector<std::string>{dir + "/sg0", dir + "/sg2", dir + "/sg10"}));
  EXPECT_TRUE(ListSgNodes(dir + "/missing").empty());
}

TEST(SgNodes, AFileThatIsNoSgDeviceIsSkipped) {
  // The real kernel path: a regular file opens, but SG_GET_SCSI_ID refuses it.
  const std::string dir = std::string(TREVLOMAX_TEST_TMP) + "/sg_fake_dev";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/sg0");
  // With null ops, the transport makes its calls on these real files.
  auto transport = MakeSgTransport(dir, nullptr);
  std::string reason;
  EXPECT_FALSE(transport->Open(reason));
  // The only node fails, so Open fails and the reason names that node.
  EXPECT_NE(reason.find(dir + "/sg0"), std::string::npos);
}

// Each row is one outcome of the update's reopen: exclusiveError is the errno of the O_EXCL open,
// and reopenError that of the plain reopen that follows.
struct ClaimCase {
  const char* name;
  int exclusiveError, reopenError;
  DriveClaim claim;
  const char* detail;  // part of the explanation, empty when none
  bool commandsReachTheDrive;
};

class SgClaim : public SgTransportTest, public ::testing::WithParamInterface<ClaimCase> {};

// The update holds its drive with O_EXCL, giving up the descriptor enumeration opened; a node
// that another program has open stays usable without it, one held exclusively stops the update.
TEST_P(SgClaim, UpdateOpensTheDriveExclusivelyWhereTheKernelAllows) {
  const ClaimCase& c = GetParam();
  FakeKernel::NodeSetup setup = Node(Id(0, 0, 1, 0, 5));
  setup.exclusiveError = c.exclusiveError;
  setup.reopenError = c.reopenError;
  auto transport = OpenWithDriveAtSg3(setup);
  // Before the claim, the enumeration descriptor is the only open one, so it is the first entry in
  // the map.
  const int enumerationFd = kernel.openFds.begin()->first;
  std::string detail;
  // Exclusive when O_EXCL succeeds; Shared when it fails with EBUSY but a plain reopen works;
  // HeldByOther when both fail with EBUSY.
  EXPECT_EQ(transport->ClaimForUpdate(0x0001, detail), c.claim);
  EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
  EXPECT_EQ(kernel.closed, std::vector<int>{enumerationFd}) << "our own open would keep O_EXCL out";
  // An exclusive open is recorded only when it succeeded.
  EXPECT_EQ(kernel.exclusiveOpens.size(), c.exclusiveError == 0 ? 1u : 0u);
  SendToDrive(*transport);
  // Only HeldByOther keeps the TEST UNIT READY from reaching SG_IO.
  EXPECT_EQ(kernel.ios.size(), c.commandsReachTheDrive ? 1u : 0u);
  // A second claim changes nothing once the drive is held.
  if (c.claim == DriveClaim::Exclusive) {
    EXPECT_EQ(transport->ClaimForUpdate(0x0001, detail), DriveClaim::Exclusive);
  }
}

// The update opens the node again by its path. A drive unplugged since enumeration leaves the
// node to whatever device comes next, or no node at all: nothing is sent, and the reason says
// what happened rather than blaming another program.
TEST_F(SgTransportTest, ANodeThatNoLongerLeadsToTheDriveIsNotClaimed) {
  struct Row {
    const char* name;
    std::optional<DeviceId> reopenedAs;
    int exclusiveError, reopenError;
    const char* detail;
  };
  const Row rows[] = {
      {"another_drive", Id(0, 0, 4, 0, 5), 0, 0, "/x/sg3 now leads to another device (adapter 0, target 4"},
      {"a_disk", Id(0, 0, 1, 0, 0), 0, 0, "type 0) than the drive found at start"},
      {"shared_and_replaced", Id(1, 0, 1, 0, 5), EBUSY, 0, "now leads to another device (adapter 1, target 1"},
      {"node_gone", std::nullopt, ENOENT, ENOENT, "/x/sg3 is gone"},
  };
  for (const Row& r : rows) {
    // A fresh fake for each row, so the ios and closed records start empty.
    kernel = FakeKernel{};
    FakeKernel::NodeSetup setup = Node(Id(0, 0, 1, 0, 5));
    setup.idWhenReopened = r.reopenedAs;
    setup.exclusiveError = r.exclusiveError;
    setup.reopenError = r.reopenError;
    auto transport = OpenWithDriveAtSg3(setup);
    std::string detail;
    // A different drive, a disk at the same address, a replaced device behind a busy node, or no
    // node at all each end as Gone.
    EXPECT_EQ(transport->ClaimForUpdate(0x0001, detail), DriveClaim::Gone) << r.name;
    EXPECT_NE(detail.find(r.detail), std::string::npos) << r.name << ": " << detail;
    SendToDrive(*transport);
    EXPECT_TRUE(kernel.ios.empty()) << r.name << ": a command reached the node";
  }
}

// The last argument turns each row's name into the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, SgClaim,
    ::testing::Values(ClaimCase{"Exclusive", 0, 0, DriveClaim::Exclusive, "", true},
                      ClaimCase{"OpenElsewhere", EBUSY, 0, DriveClaim::Shared, "/x/sg3 is open in another program", true},
                      ClaimCase{"HeldExclusivelyElsewhere", EBUSY, EBUSY, DriveClaim::HeldByOther,
                                "/x/sg3 is held exclusively by another program", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevlomax
