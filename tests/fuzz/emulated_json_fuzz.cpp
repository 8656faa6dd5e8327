// Fuzz target: the JSON reader of emulated drive sets, then a few commands to every drive it
// describes. Must not crash or hang on any input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <stdexcept>
#include <vector>

#include "simulator/drive_json.h"
#include "simulator/emulated_transport.h"
#include "core/virtual_clock.h"

namespace {

std::vector<uint8_t> MakeCarriedRecord() {
  std::vector<uint8_t> r(trevlomax::kRecordSize, 0);
  uint8_t* t = r.data() + trevlomax::kMarkerSize + trevlomax::kSlotSize;
  const char model[] = "MXA-512";
  const char version[] = "1.03";
  for (size_t i = 0; i < sizeof model; ++i) t[trevlomax::trailer::ModelCode + i] = static_cast<uint8_t>(model[i]);
  for (size_t i = 0; i < sizeof version; ++i)
    t[trevlomax::trailer::FirmwareVersion + i] = static_cast<uint8_t>(version[i]);
  t[trevlomax::trailer::TotalLength + 1] = 0x1F;  // 0x1F0000
  t[trevlomax::trailer::BlockSize] = 0x80;        // 0x8000
  return r;
}

void Exercise(trevlomax::emulated::EmulatedTransport& transport) {
  using trevlomax::Direction;
  std::vector<uint8_t> buffer(65536, 0);
  uint8_t sense[trevlomax::kSenseAreaSize] = {};
  const uint8_t cdbs[][12] = {
      {0x12, 0, 0, 0, 96, 0x00}, {0x12, 0, 0, 0, 96, 0xC0}, {0xF3, 0x0F, 0x00},
      {0xF3, 0x0F, 0x02, 0, 0, 0, 7, 0x00, 0x80},  {0x3B, 5, 0, 0, 0, 0, 0, 0x20, 0x00, 0x40},
      {0x3B, 7, 0, 0, 0, 0, 0, 0, 0, 0x80},     {0xF3, 0x0F, 0x80, 0x04}, {0x00}};
  const Direction dirs[] = {Direction::In, Direction::In, Direction::In, Direction::In,
                            Direction::Out, Direction::None, Direction::None, Direction::None};
  const uint32_t lengths[] = {96, 96, 0, 128, 0x2000, 0, 0, 0};
  for (const auto& id : transport.Enumerate()) {
    const uint16_t address = static_cast<uint16_t>((id.host << 8) | id.target);
    transport.SetTimeout(address, 7);
    for (size_t i = 0; i < sizeof cdbs / sizeof cdbs[0]; ++i) {
      trevlomax::TransportRequest r;
      r.address = address;
      for (int k = 0; k < 12; ++k) r.cdb[k] = cdbs[i][k];
      r.direction = dirs[i];
      r.length = lengths[i];
      r.buffer = buffer.data();
      r.timeoutSeconds = 90;
      try {
        transport.Execute(r, sense);
      } catch (const std::runtime_error&) {
        // a "throw" fault: the exception is what the drive set asked for
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> kRecord = MakeCarriedRecord();
  const trevlomax::PackageView carried{kRecord.data()};
  trevlomax::emulated::JsonSource source;
  source.name = "fuzz.json";
  source.carried = &carried;
  source.readFiles = false;  // an input could name a device node that never ends
  std::string error;
  auto drives = trevlomax::emulated::ParseDriveSet(
      std::string_view(reinterpret_cast<const char*>(data), size), source, error);
  if (!drives) return 0;
  if (drives->size() > 16) return 0;  // enough to reach every answer; keeps each run short
  trevlomax::VirtualClock clock;
  trevlomax::emulated::EmulatedTransport transport(std::move(*drives), clock);
  std::string reason;
  transport.Open(reason);
  Exercise(transport);
  return 0;
}
