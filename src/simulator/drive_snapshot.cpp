/*
 * Builds a drive set from real answers: enumerates devices through a CommandLayer, sends each
 * CD/DVD drive at LUN 0 a fixed run of reading commands and keeps what it answered, turning each
 * failed command into a Fault that the replay repeats. SnapshotDrives selects a drive and hands it
 * to AskDrive, which reads TransferBuffer, LastResult and the sense area right after each command,
 * before the next command overwrites them. DriveSetJson then writes the list as JSON.
 */
#include "simulator/drive_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "command/inquiry.h"
#include "command/sense.h"
#include "simulator/emulated_drive.h"

namespace trevlomax::emulated {

namespace {

constexpr uint8_t kCdDvd = 5;
constexpr uint8_t kInquiryOpcode = 0x12;
constexpr uint8_t kVendorOpcode = 0xF3;
constexpr uint8_t kProbeSub = 0x00;
constexpr uint8_t kReadPageSub = 0x02;
constexpr uint8_t kProbeLongLength = 80;
constexpr uint16_t kPage7 = 7;
constexpr uint16_t kHostError = 0x07;  // DID_ERROR

// A command that failed, replayed as a fault hitting every command of its kind.
Fault FailureOf(const CommandLayer& cmd, CommandKind kind) {
  Fault f;
  f.type = Fault::Type::Fail;
  f.kind = kind;
  // A times of 0 is what Hit treats as no upper bound, so every matching command fails alike.
  f.times = 0;
  const TransportResult& r = cmd.LastResult;
  f.status = r.status;
  f.hostStatus = r.hostStatus;
  f.driverStatus = r.driverStatus;
  // Failed with every status good: the request itself was refused (SG_IO returned -1). A drive
  // set has no such shape; the host error is the nearest one.
  if (r.status == 0 && r.hostStatus == 0 && r.driverStatus == 0) f.hostStatus = kHostError;
  // A negative residual is stored as 0. Without delivered sense, FaultJson writes "sense": "none".
  f.residual = r.residual < 0 ? 0u : static_cast<uint32_t>(r.residual);
  if (r.senseDelivered) f.senseBytes.assign(cmd.Request.senseArea, cmd.Request.senseArea + kSenseDataSize);
  return f;
}

// Key 0x05 with ASC 0x20 is the pair the emulator answers an unknown opcode with; the ASCQ is not
// checked.
bool UnknownCommand(const CommandLayer& cmd) {
  const uint8_t* s = cmd.Request.senseArea;
  return cmd.LastResult.senseDelivered && (s[sense::KeyByte] & sense::kKeyMask) == 0x05 && s[sense::Asc] == 0x20;
}

void Identity(const uint8_t* answer, DriveDescription& d) {
  auto text = [answer](size_t at, size_t n) { return std::string(reinterpret_cast<const char*>(answer + at), n); };
  d.vendor = text(inquiry::VendorId, 8);
  d.product = text(inquiry::ProductId, 16);
  d.revision = text(inquiry::Revision, inquiry::RevisionSize);
}

// The list pass's INQUIRY, the probe, both 96-byte INQUIRY forms and the page read.
DriveDescription AskDrive(CommandLayer& cmd, const DeviceId& id) {
  DriveDescription d;
  d.adapter = id.host;
  d.target = id.target;
  d.peripheralType = id.type;
  // A failed first INQUIRY leaves the identity empty unless the longer one below succeeds, because
  // Identity runs again there and overwrites it.
  if (cmd.Inquiry(inquiry::kListLength, inquiry::kStandardForm)) {
    Identity(cmd.TransferBuffer.data(), d);
  } else {
    d.faults.push_back(FailureOf(cmd, {kInquiryOpcode, std::nullopt, std::nullopt}));
  }

  // A failed zero-length probe is retried long. Its failure is captured first, because the long
  // probe overwrites the result; if the long probe works, that failure is replayed for length 0
  // only. If both fail, the command counts as absent when the first failure carried the
  // unknown-opcode sense; otherwise one fault with no length fails every probe.
  d.vendorCommand = cmd.VendorProbe(0);
  if (!d.vendorCommand) {
    const Fault zeroLength = FailureOf(cmd, {kVendorOpcode, kProbeSub, 0u});
    d.vendorCommand = !UnknownCommand(cmd);
    if (cmd.VendorProbe(kProbeLongLength)) {
      d.vendorCommand = true;
      d.faults.push_back(zeroLength);
    } else if (d.vendorCommand) {
      d.faults.push_back(FailureOf(cmd, {kVendorOpcode, kProbeSub, std::nullopt}));
    }
  }

  std::array<uint8_t, inquiry::kAnswerLength> standard{};
  if (cmd.Inquiry(inquiry::kAnswerLength, inquiry::kStandardForm)) {
    std::copy_n(cmd.TransferBuffer.begin(), standard.size(), standard.begin());
    Identity(standard.data(), d);
    std::copy_n(standard.begin() + inquiry::CompatCode, 6, d.standardBytes36.begin());
    // A residual strictly between 0 and the asked length means a short answer: with a
    // kAnswerLength of 96 and a residual of 60, moved is 36. A residual of zero records nothing.
    if (cmd.LastResult.residual > 0 && cmd.LastResult.residual < int32_t{inquiry::kAnswerLength}) {
      Fault shortAnswer;
      shortAnswer.type = Fault::Type::Short;
      shortAnswer.kind = {kInquiryOpcode, std::nullopt, std::nullopt};
      shortAnswer.times = 0;
      shortAnswer.moved = inquiry::kAnswerLength - static_cast<uint32_t>(cmd.LastResult.residual);
      d.faults.push_back(shortAnswer);
    }
  }
  std::array<uint8_t, 6> vendorCode{};
  if (cmd.Inquiry(inquiry::kAnswerLength, inquiry::kVendorForm)) {
    std::copy_n(cmd.TransferBuffer.begin() + inquiry::CompatCode, 6, vendorCode.begin());
    d.vendorInquiry = true;
    // The vendor form counts only when all six bytes differ from the standard form's; one equal
    // byte makes it false.
    for (size_t i = 0; i < 6; ++i) d.vendorInquiry = d.vendorInquiry && vendorCode[i] != d.standardBytes36[i];
  }

  // The page read comes before the copy below, which puts the vendor INQUIRY code over page bytes
  // 122 onward, where the emulated drive's CompatCode reads it.
  if (d.vendorCommand) {
    if (cmd.VendorReadPage(kPage7))
      std::copy_n(cmd.TransferBuffer.begin(), kPageSize, d.page7.begin());
    else
      d.faults.push_back(FailureOf(cmd, {kVendorOpcode, kReadPageSub, std::nullopt}));
  }
  // An emulated drive holds one code: the vendor INQUIRY shows what page 7 holds.
  if (d.vendorInquiry) std::copy(vendorCode.begin(), vendorCode.end(), d.page7.begin() + 122);
  return d;
}

std::string HexBytes(const uint8_t* bytes, size_t n) {
  std::string out;
  char two[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, i == 0 ? "%02x" : " %02x", bytes[i]);
    out += two;
  }
  return out;
}

std::string HexNumber(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", v);
  return text;
}

// Printable ASCII, the empty string included, stays a JSON string; anything else becomes an
// object, so "AB\x01" is written as {"hex": "41 42 01"}.
nlohmann::ordered_json Text(const std::string& s) {
  const bool plain = std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (plain) return s;
  return {{"hex", HexBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size())}};
}

// Short faults end after "moved". Fail faults get raw sense bytes or "sense": "none", three
// statuses in hex with an unset driver status as 0x00, and a residual only when one is set.
nlohmann::ordered_json FaultJson(const Fault& f) {
  nlohmann::ordered_json j;
  j["type"] = f.type == Fault::Type::Short ? "short" : "fail";
  j["command"] = HexNumber(f.kind.opcode);
  if (f.kind.sub) j["sub"] = HexNumber(*f.kind.sub);
  if (f.kind.length) j["length"] = *f.kind.length;
  j["times"] = f.times;
  if (f.type == Fault::Type::Short) {
    j["moved"] = f.moved;
    return j;
  }
  if (!f.senseBytes.empty())
    j["sense_bytes"] = HexBytes(f.senseBytes.data(), f.senseBytes.size());
  else
    j["sense"] = "none";
  j["status"] = HexNumber(f.status);
  j["host_status"] = HexNumber(f.hostStatus);
  j["driver_status"] = HexNumber(f.driverStatus.value_or(0));
  if (f.residual) j["residual"] = *f.residual;
  return j;
}

}  // namespace

std::vector<DriveDescription> SnapshotDrives(CommandLayer& cmd) {
  cmd.InitAspiTransport();
  std::vector<DriveDescription> drives;
  std::set<std::tuple<int, int, int>> seen;  // a drive set names a device by adapter, target and LUN
  for (const DeviceId& id : cmd.Devices()) {
    // A device listed twice is asked once, at its first entry.
    if (!seen.insert({id.host, id.target, id.lun}).second) continue;
    // The host goes in the high byte and the target in the low one, so host 1 target 3 is 0x0103.
    // The index of that address among the first DriveCount entries becomes SelectedDrive, so that
    // AskDrive's commands reach this drive.
    const uint16_t address = static_cast<uint16_t>(id.host << 8 | id.target);
    const auto slot = std::find(cmd.DriveTable.begin(), cmd.DriveTable.begin() + cmd.DriveCount, address);
    // Other types, other LUNs and devices missing from the table get no command at all, only their
    // address and type.
    if (id.type != kCdDvd || id.lun != 0 || slot == cmd.DriveTable.begin() + cmd.DriveCount) {
      DriveDescription other;
      other.adapter = id.host;
      other.target = id.target;
      other.lun = id.lun;
      other.peripheralType = id.type;
      drives.push_back(other);
      continue;
    }
    cmd.SelectedDrive = static_cast<uint8_t>(slot - cmd.DriveTable.begin());
    drives.push_back(AskDrive(cmd, id));
  }
  return drives;
}

// Keys keep the order they are written in. lun and peripheral_type appear only when they are not 0
// and 5. The answers appear only for the CD/DVD drives at LUN 0 that SnapshotDrives asked; each of
// those is told to expect the carried package, and "faults" appears only when there are some.
std::string DriveSetJson(const std::vector<DriveDescription>& drives, const std::string& comment) {
  nlohmann::ordered_json root;
  root["comment"] = comment;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DriveDescription& d : drives) {
    nlohmann::ordered_json j;
    j["adapter"] = d.adapter;
    j["target"] = d.target;
    if (d.lun != 0) j["lun"] = d.lun;
    if (d.peripheralType != kCdDvd) j["peripheral_type"] = d.peripheralType;
    if (d.peripheralType == kCdDvd && d.lun == 0) {
      j["vendor"] = Text(d.vendor);
      j["product"] = Text(d.product);
      j["revision"] = Text(d.revision);
      j["inquiry_36_41"] = HexBytes(d.standardBytes36.data(), 6);
      j["vendor_inquiry"] = d.vendorInquiry;
      j["vendor_command"] = d.vendorCommand;
      j["page7"] = HexBytes(d.page7.data(), d.page7.size());
      j["update"] = {{"expect", "carried"}};
      if (!d.faults.empty()) {
        j["faults"] = nlohmann::ordered_json::array();
        for (const Fault& f : d.faults) j["faults"].push_back(FaultJson(f));
      }
    }
    list.push_back(j);
  }
  root["drives"] = list;
  return root.dump(2) + "\n";
}

}  // namespace trevlomax::emulated
