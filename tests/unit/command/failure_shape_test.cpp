// Every way a command can end, as a drive and the host report it, through the backends: the
// emulated drive given the shape as a fault in its drive set, the sg backend given the same
// completion by the kernel behind its seam, and the SPTI backend given it by Windows behind its
// seam where the pass-through can carry it (it reports no host or driver status of its own).
// All must hand the tool the same result, the same sense area and the same buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "command/sg/sg_transport.h"
#include "command/spti/spti_transport.h"
#include "simulator/drive_json.h"
#include "simulator/emulated_transport.h"
#include "core/virtual_clock.h"
#include "support/fake_sg_kernel.h"
#include "support/emulated_host.h"
#include "support/fake_spti_device.h"

namespace trevlomax {
namespace {

enum class Cmd { Inquiry96, TestUnitReady, WriteBuffer };

struct Shape {
  const char* name;
  const char* fault;  // one fault of the drive set, JSON
  Cmd command;
  // What the kernel reports for it (and so what both backends must report).
  uint8_t status;
  uint16_t hostStatus;
  uint16_t driverStatus;
  std::vector<uint8_t> deviceSense;  // as the device sends them; the host keeps at most 32
  uint32_t moved;                    // answer bytes that reach the buffer
  int32_t residual;
  // What the tool reads.
  bool ok;
  bool senseDelivered;
  std::vector<uint8_t> senseArea;  // the first bytes of the sense area afterwards (0xEE: untouched)
};

std::vector<uint8_t> Fixed18(uint8_t byte2, uint8_t asc, uint8_t ascq) {
  std::vector<uint8_t> s(18, 0);
  s[0] = 0x70;
  s[2] = byte2;
  s[7] = 10;
  s[12] = asc;
  s[13] = ascq;
  return s;
}

std::vector<uint8_t> LongFixed() {  // 40 bytes: the host's 32-byte buffer takes the first 32
  std::vector<uint8_t> s(40, 0);
  s[0] = 0xF0;  // current, information field valid
  s[2] = 0x03;
  s[3] = 0x00, s[4] = 0x01, s[5] = 0x02, s[6] = 0x03;
  s[7] = 32;
  s[12] = 0x11;
  s[13] = 0x05;
  for (size_t i = 18; i < s.size(); ++i) s[i] = static_cast<uint8_t>(i);
  return s;
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& v, size_t n) { return {v.begin(), v.begin() + n}; }

const Shape kShapes[] = {
    {"FlagBitsInByte2", R"({"type":"fail","command":"test_unit_ready","sense":"26/29/00"})", Cmd::TestUnitReady, 0x02,
     0, 0x08, Fixed18(0x26, 0x29, 0x00), 0, 0, false, true, Fixed18(0x26, 0x29, 0x00)},
    {"FixedSenseAsBytes", R"({"type":"fail","command":"inquiry","sense_bytes":"70 00 e5 00 00 00 00 0a 00 00 00 00 24 00 00 00 00 00"})",
     Cmd::Inquiry96, 0x02, 0, 0x08, Fixed18(0xE5, 0x24, 0x00), 0, 96, false, true, Fixed18(0xE5, 0x24, 0x00)},
    {"DescriptorSense", R"({"type":"fail","command":"inquiry","sense_bytes":"72 06 29 00 00 00 00 00"})", Cmd::Inquiry96,
     0x02, 0, 0x08, {0x72, 0x06, 0x29, 0x00, 0, 0, 0, 0}, 0, 96, false, true, Fixed18(0x06, 0x29, 0x00)},
    {"DescriptorSenseWithIli", R"({"type":"fail","command":"inquiry","sense_bytes":"72 05 24 00 00 00 00 04 05 02 00 20"})",
     Cmd::Inquiry96, 0x02, 0, 0x08, {0x72, 0x05, 0x24, 0x00, 0, 0, 0, 4, 0x05, 0x02, 0x00, 0x20}, 0, 96, false, true,
     Fixed18(0x25, 0x24, 0x00)},
    {"ShortSense", R"({"type":"fail","command":"test_unit_ready","sense_bytes":"70 00 02 00 00 00 00 00"})",
     Cmd::TestUnitReady, 0x02, 0, 0x08, {0x70, 0, 0x02, 0, 0, 0, 0, 0}, 0, 0, false, true,
     {0x70, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"LongSenseCutToTheHostBuffer",
     R"({"type":"fail","command":"test_unit_ready","sense_bytes":"f0 00 03 00 01 02 03 20 00 00 00 00 11 05 00 00 00 00 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 20 21 22 23 24 25 26 27"})",
     Cmd::TestUnitReady, 0x02, 0, 0x08, LongFixed(), 0, 0, false, true, Prefix(LongFixed(), 32)},
    {"HostErrorOnGoodStatus", R"({"type":"fail","command":"inquiry","status":0,"host_status":3})", Cmd::Inquiry96, 0x00,
     0x03, 0, {}, 0, 96, false, false, std::vector<uint8_t>(18, 0xEE)},
    {"DriverErrorOnly", R"({"type":"fail","command":"write_buffer","sense":"none","status":0,"driver_status":"0x06"})",
     Cmd::WriteBuffer, 0x00, 0, 0x06, {}, 0, 0x2000, false, false, std::vector<uint8_t>(18, 0xEE)},
    {"BusyWithoutSense", R"({"type":"fail","command":"inquiry","sense":"none","status":8})", Cmd::Inquiry96, 0x08, 0, 0,
     {}, 0, 96, false, false, std::vector<uint8_t>(18, 0xEE)},
    {"CheckConditionWithoutSense", R"({"type":"fail","command":"test_unit_ready","sense":"none"})", Cmd::TestUnitReady,
     0x02, 0, 0, {}, 0, 0, false, false, std::vector<uint8_t>(18, 0xEE)},
    {"DataInFailsAfterMovingData", R"({"type":"fail","command":"inquiry","sense":"3/11/00","moved":36})", Cmd::Inquiry96,
     0x02, 0, 0x08, Fixed18(0x03, 0x11, 0x00), 36, 60, false, true, Fixed18(0x03, 0x11, 0x00)},
    {"DataOutFailsPartWay", R"({"type":"fail","command":"write_buffer","sense":"4/44/00","moved":4096})", Cmd::WriteBuffer,
     0x02, 0, 0x08, Fixed18(0x04, 0x44, 0x00), 0, 0x1000, false, true, Fixed18(0x04, 0x44, 0x00)},
    {"ShortAnswer", R"({"type":"short","command":"inquiry","moved":36})", Cmd::Inquiry96, 0x00, 0, 0, {}, 36, 60, true,
     false, std::vector<uint8_t>(18, 0xEE)},
    {"ShortAnswerWithGivenResidual", R"({"type":"short","command":"inquiry","moved":36,"residual":0})", Cmd::Inquiry96,
     0x00, 0, 0, {}, 36, 0, true, false, std::vector<uint8_t>(18, 0xEE)},
};

struct Outcome {
  TransportResult result;
  std::array<uint8_t, kSenseAreaSize> sense{};
  std::vector<uint8_t> buffer;
};

TransportRequest Request(Cmd command, uint8_t* buffer) {
  TransportRequest r;
  r.address = 0x0000;
  r.buffer = buffer;
  r.timeoutSeconds = 90;
  switch (command) {
    case Cmd::Inquiry96:
      r.cdb[0] = 0x12, r.cdb[4] = 96, r.direction = Direction::In, r.length = 96;
      break;
    case Cmd::TestUnitReady:
      break;
    case Cmd::WriteBuffer:
      r.cdb[0] = 0x3B, r.cdb[1] = 5, r.cdb[7] = 0x20, r.cdb[9] = 0x40, r.direction = Direction::Out, r.length = 0x2000;
      break;
  }
  return r;
}

Outcome Send(Transport& transport, Cmd command) {
  Outcome o;
  o.buffer.assign(0x2000, 0xEE);
  o.sense.fill(0xEE);
  o.result = transport.Execute(Request(command, o.buffer.data()), o.sense.data());
  return o;
}

class FailureShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(FailureShapes, BothBackendsReportTheShapeAlike) {
  const Shape& s = GetParam();

  // The emulated drive, with the shape as the fault of its drive set.
  const std::string set = std::string(R"({"drives":[{"adapter":0,"target":0,"faults":[)") + s.fault + "]}]}";
  VirtualClock clock;
  const auto emulatedDrives = testing::EmulatedFromJson(set, clock);
  ASSERT_TRUE(emulatedDrives);
  emulated::EmulatedTransport& emulatedTransport = *emulatedDrives;
  std::string reason;
  ASSERT_TRUE(emulatedTransport.Open(reason));
  const auto answer = emulatedTransport.Drive(0x0000)->InquiryAnswer(false);
  const Outcome fromEmulated = Send(emulatedTransport, s.command);

  // The sg backend, with the kernel reporting the same completion and moving the same bytes.
  testing::FakeKernel kernel;
  kernel.nodes["/x/sg0"].id = DeviceId{0, 0, 0, 0, 5};
  kernel.listing = {"/x/sg0"};
  kernel.answer.status = s.status;
  kernel.answer.hostStatus = s.hostStatus;
  kernel.answer.driverStatus = s.driverStatus;
  kernel.answer.info = (s.status | s.hostStatus | s.driverStatus) != 0 ? 1u : 0u;
  kernel.answer.resid = s.residual;
  kernel.senseToWrite = s.deviceSense;
  kernel.dataToWrite.assign(answer.begin(), answer.begin() + s.moved);
  auto sg = MakeSgTransport("/x", std::make_unique<testing::FakeOps>(kernel));
  ASSERT_TRUE(sg->Open(reason));
  const Outcome fromSg = Send(*sg, s.command);

  // SPTI, where the pass-through can carry the shape: Windows writes the SCSI status, the sense
  // bytes and the length moved.
  std::vector<const Outcome*> outcomes = {&fromEmulated, &fromSg};
  Outcome fromSpti;
  const bool sptiCarriesIt =
      s.hostStatus == 0 && (s.driverStatus == 0 || (s.driverStatus == kDriverSense && !s.deviceSense.empty()));
  if (sptiCarriesIt) {
    testing::FakeSptiSystem windows;
    auto& device = windows.devices["\\\\.\\CdRom0"];
    device.address = std::array<uint8_t, 4>{0, 0, 0, 0};
    windows.answer.scsiStatus = s.status;
    windows.answer.sense = s.deviceSense;
    windows.answer.data.assign(answer.begin(), answer.begin() + s.moved);
    uint8_t unused[1];
    windows.answer.moved = Request(s.command, unused).length - static_cast<uint32_t>(s.residual);
    auto spti = MakeSptiTransport({"\\\\.\\CdRom0"}, std::make_unique<testing::FakeSptiOps>(windows));
    ASSERT_TRUE(spti->Open(reason)) << reason;
    windows.inquiryFromTable = false;
    fromSpti = Send(*spti, s.command);
    outcomes.push_back(&fromSpti);
  }

  for (const Outcome* o : outcomes) {
    const char* backend = o == &fromEmulated ? "emulated" : o == &fromSg ? "sg" : "spti";
    EXPECT_EQ(o->result.ok, s.ok) << backend;
    EXPECT_EQ(o->result.senseDelivered, s.senseDelivered) << backend;
    EXPECT_EQ(o->result.status, s.status) << backend;
    EXPECT_EQ(o->result.hostStatus, s.hostStatus) << backend;
    EXPECT_EQ(o->result.driverStatus, s.driverStatus) << backend;
    EXPECT_EQ(o->result.residual, s.residual) << backend;
    EXPECT_EQ(std::vector<uint8_t>(o->sense.begin(), o->sense.begin() + s.senseArea.size()), s.senseArea) << backend;
    // The bytes moved hold the start of the drive's answer; every other byte is as it was.
    for (size_t i = 0; i < o->buffer.size(); ++i) {
      const uint8_t expected = i < s.moved ? answer[i] : 0xEE;
      ASSERT_EQ(o->buffer[i], expected) << backend << " buffer byte " << i;
    }
  }
  EXPECT_EQ(fromEmulated.sense, fromSg.sense);
  if (sptiCarriesIt) {
    EXPECT_EQ(fromSpti.sense, fromSg.sense);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FailureShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The INQUIRY texts take any bytes in hex; the list pass ends a name at its first NUL.
TEST(FailureShapes, InquiryTextsTakeAnyBytesInHex) {
  const char* set = R"({"drives":[{"adapter":0,"target":0,"vendor":{"hex":"54 52 00 ff"},
                       "product":{"hex":"c3a9 41"},"revision":{"hex":"01 02 03 04"}}]})";
  VirtualClock clock;
  const auto transport = testing::EmulatedFromJson(set, clock);
  ASSERT_TRUE(transport);
  const auto a = transport->Drive(0x0000)->InquiryAnswer(false);
  EXPECT_EQ(std::vector<uint8_t>(a.begin() + 8, a.begin() + 16),
            (std::vector<uint8_t>{0x54, 0x52, 0x00, 0xFF, ' ', ' ', ' ', ' '}));
  EXPECT_EQ(std::vector<uint8_t>(a.begin() + 16, a.begin() + 19), (std::vector<uint8_t>{0xC3, 0xA9, 0x41}));
  EXPECT_EQ(std::vector<uint8_t>(a.begin() + 32, a.begin() + 36), (std::vector<uint8_t>{1, 2, 3, 4}));

  for (const char* bad : {R"({"drives":[{"adapter":0,"target":0,"vendor":{"hex":"00 11 22 33 44 55 66 77 88"}}]})",
                          R"({"drives":[{"adapter":0,"target":0,"faults":[{"type":"fail","command":"inquiry","status":0}]}]})",
                          R"({"drives":[{"adapter":0,"target":0,"faults":[{"type":"fail","command":"inquiry","sense":"1/2/3","sense_bytes":"70"}]}]})",
                          R"({"drives":[{"adapter":0,"target":0,"faults":[{"type":"short","command":"inquiry"}]}]})"}) {
    std::string error;
    emulated::JsonSource source;
    EXPECT_FALSE(emulated::ParseDriveSet(bad, source, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace trevlomax
