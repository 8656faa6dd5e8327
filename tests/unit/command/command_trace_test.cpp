/*
 * Checks the command trace. Each command the layer runs appends one line to a text file, and the
 * line can be read while the layer still holds the file. The line records the drive address, the
 * 12 CDB bytes in lowercase hex, the direction, the length, the timeout in effect and the outcome,
 * plus a CRC-32 of the sent data for data-out commands. The fixture matches the command-set
 * fixture and gives each test its own file under TREVLOMAX_TEST_TMP, named after the test and
 * removed first so that runs do not mix.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command/command_layer.h"
#include "command/trace_format.h"
#include "core/bytes.h"
#include "core/virtual_clock.h"
#include "support/scripted_transport.h"
#include "support/scripted_window.h"

namespace trevlomax {
namespace {

using testing::ScriptedAnswer;

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct TraceTest : ::testing::Test {
  TraceTest() {
    commandTimeout = 90;
    transport.system = &clock;
    layer.DriveTable = {0x0100};
    layer.DriveCount = 1;
    std::filesystem::create_directories(TREVLOMAX_TEST_TMP);
    path = std::string(TREVLOMAX_TEST_TMP) + "/command_trace_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::filesystem::remove(path);
  }
  std::string path;
  testing::ScriptedTransport transport;
  testing::ScriptedWindow window;
  ProgressState progress{window};
  VirtualClock clock;
  uint32_t commandTimeout = 0;  // seconds, read live by the layer
  CommandLayer layer{transport, window, progress, clock, commandTimeout};
};

// 0xCBF43926 is the well-known check value of standard CRC-32 over the nine ASCII digits, and an
// empty input yields 0.
TEST(TraceCrc, IsTheStandardCrc32) {
  const char* check = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// The first two TestUnitReady calls take the check answer and the fail answer, each scripted for
// one use. Sense shows as key/ASC/ASCQ in hex, as in check:6/29/00. The first command shows t=7
// and the later ones t=90.
TEST_F(TraceTest, OneFlushedLinePerCommandInTheDocumentedForm) {
  ASSERT_TRUE(layer.OpenTrace(path));
  transport.OnCdb({0x00}, ScriptedAnswer::Check(0x06, 0x29, 0x00), 1);
  transport.OnCdb({0x00}, ScriptedAnswer::Fail(), 1);
  transport.OnCdb({0xF3, 0x0F, 0x00}, ScriptedAnswer::Check(0x05, 0x20, 0x00));

  layer.Inquiry(36, 0);
  // Sending these nine bytes makes the traced CRC equal to the check value tested above.
  std::memcpy(layer.TransferBuffer.data(), "123456789", 9);
  layer.WriteBuffer(5, 0, 0, 9, 0x40);
  layer.TestUnitReady();
  layer.TestUnitReady();
  layer.VendorProbe(80);
  layer.VendorCommit(0x04);

  // Read while the layer still holds the file: every line must already be there.
  EXPECT_EQ(ReadLines(path), (std::vector<std::string>{
                                 "0100 120000002400000000000000 in 36 t=7 ok",
                                 "0100 3b0500000000000009400000 out 9 t=90 ok crc32=cbf43926",
                                 "0100 000000000000000000000000 none 0 t=90 check:6/29/00",
                                 "0100 000000000000000000000000 none 0 t=90 fail",
                                 "0100 f30f00000000000050000000 in 80 t=90 check:5/20/00",
                                 "0100 f30f80040000000000000000 none 0 t=90 ok",
                             }));
}

TEST_F(TraceTest, AnEmptyDataOutStillCarriesItsCrc) {
  ASSERT_TRUE(layer.OpenTrace(path));
  layer.WriteBuffer(1, 1, 0, 0, 0);
  EXPECT_EQ(ReadLines(path),
            (std::vector<std::string>{"0100 3b0101000000000000000000 out 0 t=7 ok crc32=00000000"}));
}

TEST_F(TraceTest, TheTimeOutShownIsTheOneInEffectForTheTarget) {
  ASSERT_TRUE(layer.OpenTrace(path));
  // With the 7-second setting refused, the line must show the 90 seconds actually used.
  transport.refusedTimeouts = {7};
  layer.TestUnitReady();  // the 7-second setting was refused
  EXPECT_EQ(ReadLines(path),
            (std::vector<std::string>{"0100 000000000000000000000000 none 0 t=90 ok"}));
}

TEST_F(TraceTest, LinesAreAppended) {
  { std::ofstream(path) << "earlier run\n"; }
  // The file already holds a line, so this test shows that OpenTrace keeps that content and writes
  // after it.
  ASSERT_TRUE(layer.OpenTrace(path));
  layer.TestUnitReady();
  const auto lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier run");
}

TEST_F(TraceTest, AnUnwritablePathIsRefused) {
  // The directory does not exist, so the file cannot be opened, and the layer then runs commands
  // without tracing.
  EXPECT_FALSE(layer.OpenTrace(std::string(TREVLOMAX_TEST_TMP) + "/no/such/dir/trace.txt"));
  EXPECT_TRUE(layer.TestUnitReady());  // commands still run without a trace
}

}  // namespace
}  // namespace trevlomax
