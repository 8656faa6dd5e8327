#pragma once
// A rig for scenario tests of the update procedure: a package built in memory, drives answered by
// the scripted transport, the scripted window and the virtual clock, and the discovery results set
// by hand. Also the CDBs of the command set, laid out field by field, to build expected sequences.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/virtual_clock.h"
#include "models/model_table.h"
#include "run/session.h"
#include "support/scripted_transport.h"
#include "support/scripted_window.h"
#include "support/test_package.h"
#include "update/update.h"

namespace trevlomax::testing {

using Cdb = std::array<uint8_t, 12>;

// --- CDBs (every multi-byte field big-endian, 12 bytes sent) ---
inline uint8_t Byte(uint32_t v, int shift) { return static_cast<uint8_t>(v >> shift); }
inline Cdb InquiryCdb(uint8_t length, uint8_t control) { return {0x12, 0, 0, 0, length, control, 0, 0, 0, 0, 0, 0}; }
inline Cdb TestUnitReadyCdb() { return {}; }
inline Cdb ReadPageCdb(uint16_t page) {
  return {0xF3, 0x0F, 0x02, 0, 0, Byte(page, 8), Byte(page, 0), 0x00, 0x80, 0, 0, 0};
}
inline Cdb CommitCdb(uint8_t parameter) { return {0xF3, 0x0F, 0x80, parameter, 0, 0, 0, 0, 0, 0, 0, 0}; }
inline Cdb WriteBlockCdb(uint32_t address, uint32_t length) {
  return {0xF3, 0x0F, 0x82, 0x00, Byte(address, 24), Byte(address, 16), Byte(address, 8), Byte(address, 0),
          Byte(length, 8), Byte(length, 0), 0, 0};
}
inline Cdb WriteBufferCdb(uint8_t mode, uint8_t id, uint32_t offset, uint32_t length, uint8_t control) {
  return {0x3B, mode, id, Byte(offset, 16), Byte(offset, 8), Byte(offset, 0), 0x00, Byte(length, 8), Byte(length, 0),
          control, 0, 0};
}
inline Cdb WriteBufferRawCdb(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint32_t length,
                             uint8_t control) {
  return {0x3B, b1, b2, b3, b4, b5, 0x00, Byte(length, 8), Byte(length, 0), control, 0, 0};
}

inline void Append(std::vector<Cdb>& to, const std::vector<Cdb>& more) { to.insert(to.end(), more.begin(), more.end()); }

// Sense keys the procedure looks at.
inline ScriptedAnswer UnitAttention() { return ScriptedAnswer::Check(6, 0x29, 0x00); }
inline ScriptedAnswer NotReady() { return ScriptedAnswer::Check(2, 0x04, 0x01); }

// A predicate that matches the n-th (1-based) request for which `kind` holds.
inline ScriptedTransport::Predicate NthOf(std::function<bool(const TransportRequest&)> kind, int n) {
  auto count = std::make_shared<int>(0);
  return [kind, n, count](const TransportRequest& r) { return kind(r) && ++*count == n; };
}
inline std::function<bool(const TransportRequest&)> CdbStarts(std::vector<uint8_t> prefix) {
  return [prefix](const TransportRequest& r) { return std::equal(prefix.begin(), prefix.end(), r.cdb); };
}

struct TestDrive {
  uint8_t host = 1, target = 0;
  std::string before = "1.02";  // Revision before the update (vendor Inquiry)
  std::string after = "1.03";   // Revision after it (standard Inquiry)
  std::array<uint8_t, 6> code = {0x21, 0xDE, 0x43, 0xBC, 0x65, 0x9A};
  uint16_t Address() const { return static_cast<uint16_t>(host << 8 | target); }
};

// A 96-byte Inquiry answer: vendor, product, revision and the vendor form's code bytes.
inline std::vector<uint8_t> IdentityAnswer(const std::string& revision, const std::array<uint8_t, 6>& code) {
  std::vector<uint8_t> a(96, 0);
  a[0] = 0x05;
  const std::string vendor = "TREVLO  ", product = "DVD-RW WX-1000  ";
  std::copy(vendor.begin(), vendor.end(), a.begin() + 8);
  std::copy(product.begin(), product.end(), a.begin() + 16);
  std::copy(revision.begin(), revision.begin() + std::min<size_t>(4, revision.size()), a.begin() + 32);
  std::copy(code.begin(), code.end(), a.begin() + 36);
  return a;
}
inline std::string DriveNameOf(const std::string& revision) { return "TREVLO  DVD-RW WX-1000  " + revision; }

class UpdateRig {
 public:
  UpdateRig(const PackageRecipe& recipe, const std::vector<uint8_t>& image) : recipe_(recipe), record(MakeRecord(recipe, image)) {}

  PackageView Package() const { return PackageView{record.data()}; }
  const uint8_t* Slot() const { return Package().ImageSlot(); }

  // Drives in DriveTable order; each gets a list item with its old name.
  void AddDrive(const TestDrive& drive) { drives.push_back(drive); }

  // Makes the session as discovery leaves it, with `accepted` (DriveTable indices) in UpdateList.
  // Rules a test adds to `transport` before this take precedence over the drives' answers.
  Session& Start(const std::vector<uint8_t>& accepted = {0}) {
    if (drives.empty()) AddDrive(TestDrive{});
    for (const TestDrive& d : drives) {
      transport.devices.push_back(DeviceId{d.host, 0, d.target, 0, 5});
      const uint16_t address = d.Address();
      transport.When([address](const TransportRequest& r) { return r.address == address && r.cdb[0] == 0x12 && r.cdb[5] == 0xC0; },
                     ScriptedAnswer::Data(IdentityAnswer(d.before, d.code)));
      transport.When([address](const TransportRequest& r) { return r.address == address && r.cdb[0] == 0x12; },
                     ScriptedAnswer::Data(IdentityAnswer(d.after, d.code)));
      std::vector<uint8_t> page(128, 0);
      std::copy(d.code.begin(), d.code.end(), page.begin() + 122);
      transport.When([address](const TransportRequest& r) {
        return r.address == address && r.cdb[0] == 0xF3 && r.cdb[1] == 0x0F && r.cdb[2] == 0x02;
      }, ScriptedAnswer::Data(page));
      window.AddDriveItem(DriveNameOf(d.before));
    }
    session = std::make_unique<Session>(Package(), transport, window, clock);
    ConvertTransferParameters(Package(), session->params);
    session->packageMode = HasCompressedSignature(Slot()) ? PackageMode::Compressed : PackageMode::Plain;
    session->command.InitAspiTransport();

    DiscoveryState& ds = session->discovery;
    for (uint8_t index : accepted) ds.UpdateList[ds.UpdateCount++] = index;
    const std::string v = recipe_.version;
    ds.PackageMajorChar = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
    ds.PackageSeparatorChar = static_cast<char>(std::toupper(static_cast<unsigned char>(v[1])));
    ds.PackageVersionNumber = static_cast<uint8_t>(
        (IsThreeDigitModel(recipe_.model) ? (v[0] - 48) * 100 : 0) + (v[2] - 48) * 10 + (v[3] - 48));
    for (uint8_t index : accepted) ds.PackageVersionOf[index] = ds.PackageVersionNumber;
    const std::string& r = drives.back().before;
    ds.DriveMajorChar = r[0];
    ds.DriveSeparatorChar = r[1];
    transport.requests.clear();
    window.events.clear();
    return *session;
  }

  void Run() { RunUpdateProcedure(*session); }

  std::vector<Cdb> Sent() const {
    std::vector<Cdb> cdbs;
    for (const auto& r : transport.requests) cdbs.push_back(r.cdb);
    return cdbs;
  }
  // The data-out bytes of request i equal `length` bytes of `source` at `offset`.
  bool DataIs(size_t i, const uint8_t* source, uint32_t offset, uint32_t length) const {
    const auto& d = transport.requests.at(i).dataOut;
    return d.size() == length && std::equal(d.begin(), d.end(), source + offset);
  }

  PackageRecipe recipe_;
  std::vector<uint8_t> record;
  std::vector<TestDrive> drives;
  ScriptedTransport transport;
  ScriptedWindow window;
  VirtualClock clock;
  std::unique_ptr<Session> session;
};

// A plain 2 MiB image with the default code at the package's identity offset.
inline std::vector<uint8_t> PlainImage(const PackageRecipe& recipe) {
  const uint8_t code[3] = {0x21, 0x43, 0x65};
  return MakePlainImage(kSlotSize, recipe.identityOffset, code);
}

// Family E with one block: identity read, mode 1 open, one mode 6 block (the first image command),
// mode 7 activate, TEST UNIT READY, INQUIRY.
inline PackageRecipe OneBlockPackage() {
  PackageRecipe recipe;
  recipe.model = "TOB-648";
  recipe.totalLength = 0x8000;
  recipe.blockSize = 0x8000;
  return recipe;
}

// A scripted transport whose claim answers as the test says.
struct ClaimingTransport : ScriptedTransport {
  DriveClaim claim = DriveClaim::Exclusive;
  std::string detail;  // the claim's detail when it is not exclusive
  std::vector<uint16_t> claimed;
  DriveClaim ClaimForUpdate(uint16_t address, std::string& out) override {
    claimed.push_back(address);
    out = claim == DriveClaim::Exclusive ? "" : detail;
    return claim;
  }
};

}  // namespace trevlomax::testing
