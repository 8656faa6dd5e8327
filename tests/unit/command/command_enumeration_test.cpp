/*
 * Checks how CommandLayer::InitAspiTransport fills DriveTable from the devices a ScriptedTransport
 * reports. Only type 5 at LUN 0 enters. Entries are ordered by host, then channel, then target,
 * and stored as host in the high byte and target in the low byte. At most eight are kept, and a
 * second drive with the same code is left out. The tests also cover the return value, the stderr
 * message, releasing the transport once, and commands using the SelectedDrive entry's address.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/command_layer.h"
#include "core/virtual_clock.h"
#include "support/scripted_transport.h"
#include "support/scripted_window.h"

namespace trevlomax {
namespace {

// Builds a device record from the five fields the scan looks at.
DeviceId Dev(uint8_t host, uint8_t channel, uint8_t target, uint8_t lun, uint8_t type) {
  DeviceId d;
  d.host = host;
  d.channel = channel;
  d.target = target;
  d.lun = lun;
  d.type = type;
  return d;
}

struct EnumerationTest : ::testing::Test {
  // layer keeps a reference to commandTimeout, so setting it here in the body still takes effect
  // even though layer was built first.
  EnumerationTest() { commandTimeout = 90; }
  // Only the first DriveCount entries are meaningful.
  std::vector<uint16_t> Table() const {
    return {layer.DriveTable.begin(), layer.DriveTable.begin() + layer.DriveCount};
  }
  testing::ScriptedTransport transport;
  testing::ScriptedWindow window;
  ProgressState progress{window};
  VirtualClock clock;
  uint32_t commandTimeout = 0;  // seconds, read live by the layer
  CommandLayer layer{transport, window, progress, clock, commandTimeout};
};

TEST_F(EnumerationTest, CdDvdDevicesEnterTheTableInAdapterThenTargetOrder) {
  transport.devices = {Dev(1, 0, 0, 0, 5), Dev(0, 0, 5, 0, 5), Dev(0, 0, 2, 0, 5)};
  EXPECT_TRUE(layer.InitAspiTransport());
  // Worked encoding: host 1, target 0 becomes 0x0100, and host 0, target 5 becomes 0x0005. The
  // host-0 entries come first whatever order the transport reported them in.
  EXPECT_EQ(Table(), (std::vector<uint16_t>{0x0002, 0x0005, 0x0100}));
  EXPECT_EQ(layer.DriveCount, 3);
  EXPECT_TRUE(layer.TransportLoaded());
}

TEST_F(EnumerationTest, OnlyType5AtLun0IsADrive) {
  transport.devices = {Dev(0, 0, 0, 0, 0),   // disk
                       Dev(0, 0, 1, 1, 5),   // CD/DVD on another LUN
                       Dev(0, 0, 3, 0, 5),   // the drive
                       Dev(2, 0, 4, 0, 1)};  // tape
  EXPECT_TRUE(layer.InitAspiTransport());
  EXPECT_EQ(Table(), (std::vector<uint16_t>{0x0003}));
}

TEST_F(EnumerationTest, TargetsWithoutADriveGiveTrueAndAnEmptyTable) {
  transport.devices = {Dev(0, 0, 0, 0, 0)};
  EXPECT_TRUE(layer.InitAspiTransport());
  // Devices were found but none is a drive: the result is still true, with an empty table.
  EXPECT_EQ(layer.DriveCount, 0);
}

TEST_F(EnumerationTest, ANinthDriveIsIgnored) {
  // Targets are added from 9 down to 1; the table keeps 1 to 8, so target 9 is dropped even though
  // it was reported first.
  for (uint8_t t = 9; t > 0; --t) transport.devices.push_back(Dev(0, 0, t, 0, 5));
  EXPECT_TRUE(layer.InitAspiTransport());
  EXPECT_EQ(Table(), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(EnumerationTest, ChannelOrdersTheScanButASecondDeviceAtTheSameAddressIsLeftOut) {
  transport.devices = {Dev(0, 1, 2, 0, 5), Dev(0, 0, 4, 0, 5), Dev(0, 0, 2, 0, 0)};
  EXPECT_TRUE(layer.InitAspiTransport());
  // (0,0,4) comes before (0,1,2); the disk at (0,0,2) is no drive, so 0x0002 is the channel-1 one.
  EXPECT_EQ(Table(), (std::vector<uint16_t>{0x0004, 0x0002}));
  // Two drives differ only in channel, so both encode as 0x0002 and only one enters. A fresh layer
  // keeps the first table from carrying over.
  transport.devices = {Dev(0, 0, 2, 0, 5), Dev(0, 1, 2, 0, 5)};
  CommandLayer fresh{transport, window, progress, clock, commandTimeout};
  EXPECT_TRUE(fresh.InitAspiTransport());
  EXPECT_EQ(fresh.DriveCount, 1);
}

TEST_F(EnumerationTest, AnUnusableTransportLeavesNoDriveAndSaysWhyOnStderr) {
  transport.openOk = false;
  transport.openReason = "cannot open /dev/sg0: Permission denied \xE2\x80\x94 run as root";
  transport.devices = {Dev(0, 0, 0, 0, 5)};
  ::testing::internal::CaptureStderr();
  // When the transport cannot be opened, the result is false and the reason goes to stderr after a
  // "trevlomax: " prefix. No drive enters the table.
  EXPECT_FALSE(layer.InitAspiTransport());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "trevlomax: " + transport.openReason + "\n");
  EXPECT_EQ(layer.DriveCount, 0);
  EXPECT_FALSE(layer.TransportLoaded());
  // Nothing was opened, so releasing must not reach the transport.
  layer.ReleaseTransport();
  EXPECT_EQ(transport.releaseCalls, 0);  // nothing was opened
}

TEST_F(EnumerationTest, AWarningIsShownOnlyWhenNoDriveWasFound) {
  transport.openReason = "cannot open /dev/sg1: Permission denied \xE2\x80\x94 run as root";
  transport.devices = {Dev(0, 0, 0, 0, 0)};
  ::testing::internal::CaptureStderr();
  layer.InitAspiTransport();
  // The transport opens but the scan finds no drive, so the reason text is printed.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "trevlomax: " + transport.openReason + "\n");

  transport.devices = {Dev(0, 0, 1, 0, 5)};
  CommandLayer other{transport, window, progress, clock, commandTimeout};
  ::testing::internal::CaptureStderr();
  // The same reason text stays silent when the scan finds a drive.
  other.InitAspiTransport();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(other.DriveCount, 1);
}

TEST_F(EnumerationTest, NoDeviceAtAllIsFalse) {
  // No devices at all is false, unlike targets without a drive, which give true.
  EXPECT_FALSE(layer.InitAspiTransport());
  EXPECT_EQ(layer.DriveCount, 0);
}

TEST_F(EnumerationTest, TheTransportIsReleasedExactlyOnce) {
  transport.devices = {Dev(0, 0, 0, 0, 5)};
  {
    CommandLayer scoped{transport, window, progress, clock, commandTimeout};
    scoped.InitAspiTransport();
    // A second release is ignored, and destruction does not release again.
    scoped.ReleaseTransport();
    scoped.ReleaseTransport();
    EXPECT_FALSE(scoped.TransportLoaded());
  }  // and not again on destruction
  EXPECT_EQ(transport.releaseCalls, 1);
  {
    CommandLayer scoped{transport, window, progress, clock, commandTimeout};
    // Left unreleased, the layer releases the transport on destruction, bringing the count to 2.
    scoped.InitAspiTransport();
  }  // released on destruction when nobody did
  EXPECT_EQ(transport.releaseCalls, 2);
}

TEST_F(EnumerationTest, CommandsAddressTheSelectedEntry) {
  transport.devices = {Dev(1, 0, 0, 0, 5), Dev(0, 0, 2, 0, 5)};
  layer.InitAspiTransport();
  // SelectedDrive indexes the sorted table, so 1 is 0x0100 and 0 is 0x0002 here, whatever order
  // the transport reported the devices in.
  layer.SelectedDrive = 1;
  layer.TestUnitReady();
  layer.SelectedDrive = 0;
  layer.TestUnitReady();
  ASSERT_EQ(transport.requests.size(), 2u);
  EXPECT_EQ(transport.requests[0].address, 0x0100);
  EXPECT_EQ(transport.requests[1].address, 0x0002);
}

}  // namespace
}  // namespace trevlomax
