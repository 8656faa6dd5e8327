// Fuzz target: what a drive answers, at the most dangerous moment. Discovery and the update
// procedure run against an emulated drive that matches the package; the input decides, command by
// command, whether the answer stands, becomes CHECK CONDITION with the input's sense bytes, fails
// without sense, or has its data patched (INQUIRY texts, BOOT/SAFE markers, page 7, probe data).
// An empty input is a clean update. Must not crash, hang, or read or write outside its buffers.
//
// Input: byte 0 picks the package (low 3 bits) and extra devices nobody answers for (bits 3-4);
// then, per command: a control byte (0 or the end of the input: the answer stands;
// 1: CHECK CONDITION with the next 18 bytes as sense; 2: failure without sense;
// 3: the next byte n, then n pairs (offset, value) patched into the data read; 4: the time-out
// setting of the next call is refused; anything else stands).
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/virtual_clock.h"
#include "discovery/discovery.h"
#include "run/session.h"
#include "simulator/emulated_factory.h"
#include "support/scripted_window.h"
#include "support/test_package.h"
#include "update/update.h"

namespace {

using namespace trevlomax;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The emulated drive answers first; the input then has its say.
class FuzzedTransport : public Transport {
 public:
  FuzzedTransport(std::unique_ptr<Transport> inner, Input& input, int extraDevices)
      : inner_(std::move(inner)), input_(input), extraDevices_(extraDevices) {}

  bool Open(std::string& reason) override { return inner_->Open(reason); }
  std::vector<DeviceId> Enumerate() override {
    std::vector<DeviceId> ids = inner_->Enumerate();
    for (int i = 0; i < extraDevices_; ++i) ids.push_back(DeviceId{7, 0, static_cast<uint8_t>(i), 0, 5});
    return ids;
  }
  TransportResult Execute(const TransportRequest& request, uint8_t* sense) override {
    TransportResult result = inner_->Execute(request, sense);
    switch (input_.Next()) {
      case 1:
        result.ok = false;
        result.senseDelivered = true;
        for (uint32_t i = 0; i < 18; ++i) sense[i] = input_.Next();
        break;
      case 2:
        result = TransportResult{};
        break;
      case 3:
        if (request.direction == Direction::In && request.length != 0) {
          for (int n = input_.Next(); n > 0; --n) {
            const uint8_t offset = input_.Next();
            request.buffer[offset % request.length] = input_.Next();
          }
        }
        break;
      case 4:
        refuseNextTimeout_ = true;
        break;
      default:
        break;
    }
    return result;
  }
  bool SetTimeout(uint16_t address, uint32_t seconds) override {
    const bool refused = refuseNextTimeout_;
    refuseNextTimeout_ = false;
    return inner_->SetTimeout(address, seconds) && !refused;
  }
  void Release() override { inner_->Release(); }
  DriveClaim ClaimForUpdate(uint16_t address, std::string& detail) override {
    return inner_->ClaimForUpdate(address, detail);
  }

 private:
  std::unique_ptr<Transport> inner_;
  Input& input_;
  int extraDevices_;
  bool refuseNextTimeout_ = false;
};

// One package per family, short images so that a run is quick: made once.
const std::vector<std::vector<uint8_t>>& Packages() {
  static const std::vector<std::vector<uint8_t>> packages = [] {
    const char* models[] = {"MXA-512", "PRL-330", "CYG-903", "FQE-418", "GNO-65C", "KEV-377", "TOB-648", "BHT-740"};
    const uint8_t code[3] = {0x4D, 0x58, 0x12};
    std::vector<std::vector<uint8_t>> made;
    for (const char* model : models) {
      testing::PackageRecipe recipe;
      recipe.model = model;
      recipe.totalLength = 0x18000;
      recipe.blockSize = 0x8000;
      recipe.identityOffset = 0xA000;
      made.push_back(testing::MakeRecord(recipe, testing::MakePlainImage(recipe.totalLength, recipe.identityOffset, code)));
    }
    return made;
  }();
  return packages;
}

}  // namespace

// The emulated drive keeps every block it receives (it judges the image at activation):
// megabytes per input. Left to itself, malloc gives that back to the kernel after each input and
// faults it in again on the next, which took a third of the target's time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  const uint8_t first = input.Next();
  const PackageView package{Packages()[first & 7].data()};
  VirtualClock clock;
  std::string error;
  std::unique_ptr<Transport> drive = MakeEmulatedTransport("", package, clock, error);
  if (!drive) return 0;
  FuzzedTransport transport(std::move(drive), input, (first >> 3) & 3);
  testing::ScriptedWindow window;
  // Yes to every question: the furthest a user can take the run.
  window.answers = std::deque<Answer>(64, Answer::Yes);
  Session session(package, transport, window, clock);
  DiscoverDrives(session);
  if (session.discovery.UpdateCount > 0 && !window.TerminationRequested()) {
    session.update.running = true;
    RunUpdateProcedure(session);
  }
  return 0;
}
