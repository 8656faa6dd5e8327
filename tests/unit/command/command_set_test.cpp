/*
 * Checks the CDB, data direction, length and drive address that each CommandLayer operation hands
 * to a scripted transport, and the guards that stop a request before it is sent. The fixture wires
 * one layer to a recording transport, a window, a progress state and a virtual clock, with a
 * one-entry drive table at address 0x0100. The cases run in order on that one layer, so an
 * operation that changes layer state, such as the long-command switch, must come last or get a
 * test of its own.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "command/command_layer.h"
#include "command/inquiry.h"
#include "core/virtual_clock.h"
#include "support/scripted_transport.h"
#include "support/scripted_window.h"

namespace trevlomax {
namespace {

using Cdb = std::array<uint8_t, 12>;

struct CommandSetTest : ::testing::Test {
  CommandSetTest() {
    commandTimeout = 90;
    transport.system = &clock;
    // Only entry 0 of the table is filled, so every request below must go to address 0x0100.
    layer.DriveTable = {0x0100};
    layer.DriveCount = 1;
  }
  testing::ScriptedTransport transport;
  testing::ScriptedWindow window;
  ProgressState progress{window};
  VirtualClock clock;
  uint32_t commandTimeout = 0;  // seconds, read live by the layer
  // The layer is declared last because it holds references to the transport, window, progress,
  // clock and timeout declared above it, and those must be constructed first.
  CommandLayer layer{transport, window, progress, clock, commandTimeout};
};

TEST_F(CommandSetTest, EveryOperationSendsItsCdbDirectionAndLength) {
  struct Case {
    std::string name;
    std::function<bool(CommandLayer&)> run;
    Cdb cdb;
    Direction direction;
    uint32_t length;
  };
  // Multi-byte fields are big-endian. VendorReadPage(0x1234) puts 0x12, 0x34 in bytes 5 and 6, and
  // WriteBuffer(5, 0, 0x01ABCDEF, ...) keeps only the low 24 bits, AB CD EF, in bytes 3 to 5.
  // VendorWriteBlock's length sits in bytes 8 and 9, so the full-buffer length of 0x10000 shows
  // there as 00 00 while the request still asks for 0x10000 bytes.
  const std::vector<Case> cases = {
      {"Inquiry 36", [](CommandLayer& c) { return c.Inquiry(36, 0x00); },
       {0x12, 0, 0, 0, 0x24, 0x00, 0, 0, 0, 0, 0, 0}, Direction::In, 36},
      {"Inquiry 96 vendor form", [](CommandLayer& c) { return c.Inquiry(96, 0xC0); },
       {0x12, 0, 0, 0, 0x60, 0xC0, 0, 0, 0, 0, 0, 0}, Direction::In, 96},
      // After a CDB with bytes everywhere: nothing of it may survive.
      {"WriteBufferRaw", [](CommandLayer& c) { return c.WriteBufferRaw(5, 0, 0x11, 0x22, 0x33, 6, 0xC0); },
       {0x3B, 0x05, 0x00, 0x11, 0x22, 0x33, 0x00, 0x00, 0x06, 0xC0, 0, 0}, Direction::Out, 6},
      {"TestUnitReady", [](CommandLayer& c) { return c.TestUnitReady(); },
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::None, 0},
      {"VendorProbe 0", [](CommandLayer& c) { return c.VendorProbe(0); },
       {0xF3, 0x0F, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0}, Direction::In, 0},
      {"VendorProbe 80", [](CommandLayer& c) { return c.VendorProbe(80); },
       {0xF3, 0x0F, 0x00, 0, 0, 0, 0, 0x00, 0x50, 0, 0, 0}, Direction::In, 80},
      {"VendorWritePage", [](CommandLayer& c) { return c.VendorWritePage(128, 7); },
       {0xF3, 0x0F, 0x01, 0, 0, 0x00, 0x07, 0x00, 0x80, 0, 0, 0}, Direction::Out, 128},
      {"VendorReadPage 7", [](CommandLayer& c) { return c.VendorReadPage(7); },
       {0xF3, 0x0F, 0x02, 0, 0, 0x00, 0x07, 0x00, 0x80, 0, 0, 0}, Direction::In, 128},
      {"VendorReadPage 0x1234", [](CommandLayer& c) { return c.VendorReadPage(0x1234); },
       {0xF3, 0x0F, 0x02, 0, 0, 0x12, 0x34, 0x00, 0x80, 0, 0, 0}, Direction::In, 128},
      {"VendorWriteBlock 0x8000/0x8000", [](CommandLayer& c) { return c.VendorWriteBlock(0x8000, 0x8000); },
       {0xF3, 0x0F, 0x82, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00}, Direction::Out, 0x8000},
      {"VendorWriteBlock full buffer", [](CommandLayer& c) { return c.VendorWriteBlock(0x12345678, 0x10000); },
       {0xF3, 0x0F, 0x82, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0x00}, Direction::Out, 0x10000},
      {"WriteBuffer mode 6", [](CommandLayer& c) { return c.WriteBuffer(6, 0, 0x10000, 0x2000, 0x40); },
       {0x3B, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x40, 0x00, 0x00}, Direction::Out, 0x2000},
      {"WriteBuffer offset low 24 bits", [](CommandLayer& c) { return c.WriteBuffer(5, 0, 0x01ABCDEF, 0x8000, 0x80); },
       {0x3B, 0x05, 0x00, 0xAB, 0xCD, 0xEF, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00}, Direction::Out, 0x8000},
      {"WriteBuffer mode 1", [](CommandLayer& c) { return c.WriteBuffer(1, 1, 0, 0, 0); },
       {0x3B, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::Out, 0},
      // Last: it switches to long commands.
      {"VendorCommit", [](CommandLayer& c) { return c.VendorCommit(0x04); },
       {0xF3, 0x0F, 0x80, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counting requests before and after each case proves that the operation sent exactly one
    // request, neither none nor a repeat.
    const size_t before = transport.requests.size();
    EXPECT_TRUE(c.run(layer));
    ASSERT_EQ(transport.requests.size(), before + 1);
    const auto& r = transport.requests.back();
    EXPECT_EQ(r.cdb, c.cdb);
    EXPECT_EQ(r.direction, c.direction);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.address, 0x0100);
  }
}

TEST_F(CommandSetTest, OnlyVendorCommitEntersLongCommandMode) {
  layer.Inquiry(96, 0xC0);
  layer.VendorWriteBlock(0, 0x8000);
  layer.WriteBuffer(5, 0, 0, 0x2000, 0);
  // None of the three commands before the commit changes the mode.
  EXPECT_FALSE(layer.LongCommandMode);
  // The failure is scripted by the commit's leading CDB bytes, so it applies to the commit and not
  // to the other opcodes sent in this test.
  transport.OnCdb({0xF3, 0x0F, 0x80}, testing::ScriptedAnswer::Fail());
  EXPECT_FALSE(layer.VendorCommit(0));
  EXPECT_TRUE(layer.LongCommandMode);  // stays set after a failed commit
  EXPECT_TRUE(layer.Inquiry(96, 0));   // and the next command runs the long way too
  EXPECT_EQ(window.statusTexts.back(), "Reload");
}

TEST_F(CommandSetTest, IdentityIsReadInPlaceAndBytesBeyondTheTransferStay) {
  // Filling with 0xEE marks every byte the transfer does not reach; the transport offers 96 bytes,
  // but only the 36 requested may land.
  layer.TransferBuffer.fill(0xEE);
  std::vector<uint8_t> answer(96, 0);
  const std::string name = "VENDOR  PRODUCT-NAME    1.02";
  std::copy(name.begin(), name.end(), answer.begin() + inquiry::DriveName);
  transport.OnCdb({0x12}, testing::ScriptedAnswer::Data(answer));
  ASSERT_TRUE(layer.Inquiry(36, 0));
  // Reading the name straight from TransferBuffer shows that Inquiry leaves the answer where it
  // arrived.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&layer.TransferBuffer[inquiry::DriveName]),
                        inquiry::DriveNameSize),
            name);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&layer.TransferBuffer[inquiry::Revision]), 4),
            "1.02");
  EXPECT_EQ(layer.TransferBuffer[36], 0xEE);
  EXPECT_EQ(layer.TransferBuffer[kTransferBufferSize - 1], 0xEE);
}

TEST_F(CommandSetTest, DataOutSendsTheFirstLengthBytesOfTransferBuffer) {
  // Byte i holds i*7 truncated to 8 bits, so data taken from any other offset would not match.
  for (uint32_t i = 0; i < kTransferBufferSize; ++i) layer.TransferBuffer[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(layer.VendorWriteBlock(0x8000, 0x8000));
  const auto& sent = transport.requests.back().dataOut;
  ASSERT_EQ(sent.size(), 0x8000u);
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), layer.TransferBuffer.begin()));
}

TEST_F(CommandSetTest, ATransferBeyondTheBufferIsNeverSent) {
  // Both one byte past the buffer and a 0x20000-byte WriteBuffer are refused before reaching the
  // transport, while the 0x10000-byte transfer in the table above is accepted.
  EXPECT_FALSE(layer.VendorWriteBlock(0, kTransferBufferSize + 1));
  EXPECT_FALSE(layer.WriteBuffer(5, 0, 0, 0x20000, 0));
  EXPECT_TRUE(transport.requests.empty());
}

TEST_F(CommandSetTest, ASelectionOutsideTheTableIsNeverSent) {
  // An index equal to kMaxDrives lies outside the table, so the layer refuses before any request
  // is built.
  layer.SelectedDrive = kMaxDrives;
  EXPECT_FALSE(layer.TestUnitReady());
  EXPECT_TRUE(transport.requests.empty());
  layer.SelectedDrive = 0;
  EXPECT_TRUE(layer.TestUnitReady());
  EXPECT_EQ(transport.requests.size(), 1u);
}

}  // namespace
}  // namespace trevlomax
