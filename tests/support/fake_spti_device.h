#pragma once
// Windows behind the SPTI backend's seam (SptiDeviceOps), as a table: which device paths open,
// what each reports for its SCSI address and adapter, whether it can be locked, and how the
// pass-through answers. The fake reads and writes the request blocks at the offsets Windows
// documents for x64, so the backend's own layout is checked against them. Tests set the answer
// and read what was asked.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "command/spti/spti_device_ops.h"

namespace trevlomax::testing {

namespace spti_fake {
inline uint32_t Get32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}
inline uint64_t Get64(const uint8_t* at) { return uint64_t{Get32(at)} | uint64_t{Get32(at + 4)} << 32; }
inline void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The control codes as Windows defines them.
inline constexpr uint32_t kPassThroughDirect = 0x4D014;
inline constexpr uint32_t kGetAddress = 0x41018;
inline constexpr uint32_t kQueryProperty = 0x2D1400;
inline constexpr uint32_t kExclusiveAccess = 0x2C05C;
}  // namespace spti_fake

struct FakeSptiSystem {
  struct DeviceSetup {
    uint32_t openError = 0;                          // Win32 error, or 0 when it opens
    std::optional<std::array<uint8_t, 4>> address;   // port, path, target, lun; none: GET_ADDRESS fails
    uint8_t inquiryByte0 = 0x05;                     // qualifier and peripheral type
    bool answersInquiry = true;
    bool adapterQueryFails = false;
    uint32_t maxTransfer = 0x20000;
    uint32_t alignmentMask = 0;
    uint32_t lockError = 0;  // 0: the lock is granted
  };
  std::map<std::string, DeviceSetup> devices;
  // How every pass-through after enumeration's INQUIRY is answered.
  struct Answer {
    uint32_t error = 0;  // DeviceIoControl fails with it when not 0
    uint8_t scsiStatus = 0;
    std::vector<uint8_t> sense;  // as the device sends them; the block's area takes what fits
    std::vector<uint8_t> data;   // what reaches the buffer of a data-in command
    std::optional<uint32_t> moved;  // DataTransferLength written back; default: what was asked
  };
  Answer answer;
  bool inquiryFromTable = true;  // INQUIRY answered from the device's entry (enumeration)

  // Records.
  struct PassThrough {
    SptiHandle handle;
    std::vector<uint8_t> block;  // as sent
    uint32_t inSize, outSize;
    std::vector<uint8_t> dataOut;
  };
  std::vector<PassThrough> passThroughs;
  struct Call {
    SptiHandle handle;
    uint32_t code;
    std::vector<uint8_t> in;
  };
  std::vector<Call> calls;  // every other control request
  std::map<SptiHandle, std::string> handles;
  std::vector<std::string> opened;
  std::vector<SptiHandle> closed;
  SptiHandle next = 100;

  // Pass-throughs after enumeration's (the INQUIRY of each opened device).
  std::vector<PassThrough> CommandsAfter(size_t enumerationCount) const {
    return {passThroughs.begin() + static_cast<std::ptrdiff_t>(enumerationCount), passThroughs.end()};
  }
};

class FakeSptiOps : public SptiDeviceOps {
 public:
  explicit FakeSptiOps(FakeSptiSystem& s) : s_(s) {}

  SptiHandle Open(const std::string& path, uint32_t& error) override {
    const auto it = s_.devices.find(path);
    error = it == s_.devices.end() ? win32::kFileNotFound : it->second.openError;
    if (error != 0) return kNoSptiHandle;
    const SptiHandle h = s_.next++;
    s_.handles[h] = path;
    s_.opened.push_back(path);
    return h;
  }

  bool Control(SptiHandle h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t& returned, uint32_t& error) override {
    const auto& setup = s_.devices.at(s_.handles.at(h));
    const auto* inBytes = static_cast<const uint8_t*>(in);
    auto* outBytes = static_cast<uint8_t*>(out);
    returned = 0;
    error = 0;
    if (code == spti_fake::kPassThroughDirect) return PassThrough(h, setup, outBytes, inSize, outSize, returned, error);
    s_.calls.push_back({h, code, std::vector<uint8_t>(inBytes, inBytes + inSize)});
    switch (code) {
      case spti_fake::kGetAddress:
        if (!setup.address || outSize < 8) return Fail(1, error);
        spti_fake::Put32(outBytes, 8);
        std::copy(setup.address->begin(), setup.address->end(), outBytes + 4);
        returned = 8;
        return true;
      case spti_fake::kQueryProperty:
        // PropertyId 1 (the adapter), QueryType 0 (standard).
        if (setup.adapterQueryFails || inSize < 12 || spti_fake::Get32(inBytes) != 1 ||
            spti_fake::Get32(inBytes + 4) != 0 || outSize < 32)
          return Fail(1, error);
        std::memset(outBytes, 0, 32);
        spti_fake::Put32(outBytes, 32);       // Version
        spti_fake::Put32(outBytes + 4, 32);   // Size
        spti_fake::Put32(outBytes + 8, setup.maxTransfer);
        spti_fake::Put32(outBytes + 12, 33);  // MaximumPhysicalPages
        spti_fake::Put32(outBytes + 16, setup.alignmentMask);
        returned = 32;
        return true;
      case spti_fake::kExclusiveAccess:
        if (inSize >= 4 && spti_fake::Get32(inBytes) == 1 && setup.lockError != 0) return Fail(setup.lockError, error);
        return true;
      default:
        return Fail(1, error);
    }
  }

  void Close(SptiHandle h) override { s_.closed.push_back(h); }

 private:
  static bool Fail(uint32_t code, uint32_t& error) {
    error = code;
    return false;
  }

  bool PassThrough(SptiHandle h, const FakeSptiSystem::DeviceSetup& setup, uint8_t* block, uint32_t inSize,
                   uint32_t outSize, uint32_t& returned, uint32_t& error) {
    FakeSptiSystem::PassThrough record{h, std::vector<uint8_t>(block, block + inSize), inSize, outSize, {}};
    // Offsets of SCSI_PASS_THROUGH_DIRECT on x64.
    const uint32_t length = spti_fake::Get32(block + 12);
    const uint64_t address = spti_fake::Get64(block + 24);
    auto* buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    const uint8_t dataIn = block[8];
    if (dataIn == 0 && buffer != nullptr) record.dataOut.assign(buffer, buffer + length);
    s_.passThroughs.push_back(record);
    const bool enumerationInquiry = s_.inquiryFromTable && block[36] == 0x12;
    if (enumerationInquiry && !setup.answersInquiry) return Fail(1, error);
    // What the driver refuses: a header of another size, a transfer beyond the adapter's maximum
    // or a buffer off its alignment.
    if (block[0] != 56 || block[1] != 0 || length > setup.maxTransfer || (address & setup.alignmentMask) != 0)
      return Fail(87, error);
    if (!enumerationInquiry && s_.answer.error != 0) return Fail(s_.answer.error, error);

    std::vector<uint8_t> data = s_.answer.data;
    uint8_t status = s_.answer.scsiStatus;
    std::vector<uint8_t> sense = s_.answer.sense;
    std::optional<uint32_t> moved = s_.answer.moved;
    if (enumerationInquiry) {
      data.assign(36, 0);
      data[0] = setup.inquiryByte0;
      status = 0;
      sense.clear();
      moved.reset();
    }
    block[2] = status;
    const uint32_t senseOffset = spti_fake::Get32(block + 32);
    const size_t senseCount = std::min<size_t>(sense.size(), block[7]);
    std::copy(sense.begin(), sense.begin() + static_cast<std::ptrdiff_t>(senseCount), block + senseOffset);
    block[7] = static_cast<uint8_t>(senseCount);
    uint32_t done = length;
    if (dataIn == 1) {
      done = static_cast<uint32_t>(std::min<size_t>(data.size(), length));
      if (done != 0) std::memcpy(buffer, data.data(), done);
    }
    spti_fake::Put32(block + 12, moved.value_or(done));
    returned = outSize;
    return true;
  }

  FakeSptiSystem& s_;
};

}  // namespace trevlomax::testing
