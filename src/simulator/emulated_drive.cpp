/*
 * Plays one drive described by a DriveDescription. Execute applies the drop-off, delay and failure
 * faults to each request; otherwise Dispatch answers INQUIRY, TEST UNIT READY, the 0xF3 vendor
 * command and WRITE BUFFER, and records writes in received_. Image blocks wait in pending_, keyed
 * by kind, control and offset, until Activate runs on a commit, on the layout's last mode-5 block,
 * on mode 7 other than the loader, or on a TEST UNIT READY after mode-5 blocks. Activate judges
 * those blocks against layout_ and the expected image, sets boot state and revision, and arms the
 * unit-attention and not-ready answers.
 */
#include "simulator/emulated_drive.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>


#include "command/sense.h"
#include "core/bytes.h"
namespace trevlomax::emulated {

namespace {

constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
constexpr Sense kInvalidField{0x05, 0x24, 0x00};
constexpr Sense kUnitAttention{0x06, 0x29, 0x00};      // power on, reset or bus device reset
constexpr Sense kBecomingReady{0x02, 0x04, 0x01};      // not ready, becoming ready

constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kVendor = 0xF3;
constexpr uint8_t kWriteBuffer = 0x3B;

std::string Padded(const std::string& text, size_t width) {
  std::string s = text.substr(0, width);
  s.resize(width, ' ');
  return s;
}

// The byte that tells sub-commands (0xF3) or modes (0x3B) apart.
uint8_t SubByte(const uint8_t* cdb) { return cdb[0] == kWriteBuffer ? cdb[1] : cdb[2]; }

// An unset sub or length matches anything, so {0xF3, 0x02, none} hits every page read whatever its
// length. The length compared is the transfer length, not a CDB field.
bool Matches(const CommandKind& kind, const TransportRequest& request) {
  const uint8_t* cdb = request.cdb;
  return cdb[0] == kind.opcode && (!kind.sub || *kind.sub == SubByte(cdb)) &&
         (!kind.length || *kind.length == request.length);
}

// Counts one more matching event for a fault; true when this one is hit.
bool Hit(uint32_t& seen, const Fault& f) {
  // The count grows on every matching event, hit or not. With nth 2 and times 3, events 2, 3 and 4
  // hit, while event 1 and events 5 onward do not; times 0 hits every event from the nth on.
  ++seen;
  return seen >= f.nth && (f.times == 0 || seen - f.nth < f.times);
}

constexpr size_t kHostSenseBuffer = 32;  // what the host lets the device deliver, as the sg backend

std::vector<uint8_t> FixedSenseBytes(const Sense& s) {
  std::vector<uint8_t> b(18, 0);
  b[sense::ResponseCode] = sense::kCurrentFixed;
  b[sense::KeyByte] = s.key;
  b[7] = 10;  // additional length: bytes 8..17
  b[sense::Asc] = s.asc;
  b[sense::Ascq] = s.ascq;
  return b;
}

// How a command ended, reported as the sg backend reports what the kernel hands it.
TransportResult Ended(uint8_t status, uint16_t host, std::optional<uint16_t> driver, const std::vector<uint8_t>& deviceSense,
                      int64_t residual, uint8_t* area) {
  TransportResult r;
  // The device's sense is cut to what the host buffer takes before NormalizeSense; with no area,
  // as Good and Lost pass, nothing is delivered. An explicit driver status wins, else any sense
  // bytes give kDriverSense.
  const size_t n = std::min(deviceSense.size(), kHostSenseBuffer);
  r.senseDelivered = area != nullptr && NormalizeSense(deviceSense.data(), n, area, kSenseAreaSize);
  r.status = status;
  r.hostStatus = host;
  r.driverStatus = driver ? *driver : (n > 0 ? kDriverSense : 0);
  r.residual = static_cast<int32_t>(residual);
  r.ok = status == 0 && host == 0 && r.driverStatus == 0;
  return r;
}

TransportResult Good() { return Ended(0, 0, 0, {}, 0, nullptr); }
// Nothing reached the drive: the whole length is reported as residual, with no sense.
TransportResult Lost(uint16_t host, const TransportRequest& request) { return Ended(0, host, 0, {}, request.length, nullptr); }

}  // namespace

EmulatedDrive::EmulatedDrive(DriveDescription description, System& system)
    : description_(std::move(description)), system_(system) {
  // With no expectation, layout_ stays empty, so IsLastBlock is always false and Activate judges
  // nothing. faultHits_ runs parallel to the faults, one counter per index.
  if (description_.update.expect) layout_ = FamilyLayout(description_.update.expect->geometry);
  revision_ = Padded(description_.revision, 4);
  product_ = Padded(description_.product, 16);
  bootState_ = description_.bootState;
  page7_ = description_.page7;
  faultHits_.assign(description_.faults.size(), 0);
}

std::array<uint8_t, 6> EmulatedDrive::CompatCode() const {
  std::array<uint8_t, 6> code{};
  // Page bytes 122 onward hold the code; page-7 writes, a six-byte mode-5 write with control 0xC0
  // and the snapshot all put it there.
  std::copy(page7_.begin() + 122, page7_.end(), code.begin());
  return code;
}

std::vector<uint8_t> EmulatedDrive::ReceivedBytes(uint8_t opcode, uint8_t sub, uint8_t control) const {
  std::vector<uint8_t> out;
  for (const auto& r : received_)
    if (r.opcode == opcode && r.sub == sub && r.control == control) out.insert(out.end(), r.data.begin(), r.data.end());
  return out;
}

std::array<uint8_t, kInquiryAnswerSize> EmulatedDrive::InquiryAnswer(bool vendorForm) const {
  std::array<uint8_t, kInquiryAnswerSize> a{};
  a[0] = description_.peripheralType & 0x1F;
  a[1] = 0x80;  // removable medium
  a[2] = 0x05;
  a[3] = 0x02;  // response data format 2
  a[4] = kInquiryAnswerSize - 5;
  std::string product = product_;
  std::string revision = revision_;
  // With the product marker, product bytes 4..7 (answer bytes 20..23) become "SAFE", so "ABCDEFGH"
  // starts "ABCDSAFE". With the revision marker, the whole revision reads "BOOT".
  if (bootState_) {
    if (description_.bootMarker == BootMarker::Product)
      product.replace(4, 4, "SAFE");
    else
      revision = "BOOT";
  }
  const std::string vendor = Padded(description_.vendor, 8);
  std::memcpy(a.data() + 8, vendor.data(), 8);
  std::memcpy(a.data() + 16, product.data(), 16);
  std::memcpy(a.data() + 32, revision.data(), 4);
  if (vendorForm) {
    const auto code = CompatCode();
    std::copy(code.begin(), code.end(), a.begin() + 36);
  } else {
    std::copy(description_.standardBytes36.begin(), description_.standardBytes36.end(), a.begin() + 36);
  }
  return a;
}

bool EmulatedDrive::SetTimeout(uint32_t seconds) {
  // A dropped drive refuses without counting. Every RefuseTimeout fault is tried with no early
  // exit, so each one's counter advances on every request.
  if (droppedOff_) return false;
  ++timeoutRequests_;
  bool refused = false;
  for (size_t i = 0; i < description_.faults.size(); ++i) {
    const Fault& f = description_.faults[i];
    if (f.type == Fault::Type::RefuseTimeout && Hit(faultHits_[i], f)) refused = true;
  }
  if (refused) return false;
  timeoutsSet_.push_back(seconds);
  return true;
}

TransportResult EmulatedDrive::Execute(const TransportRequest& request, uint8_t* sense) {
  const uint8_t* cdb = request.cdb;
  lastDeviceSense_.clear();
  commands_.push_back({});
  std::memcpy(commands_.back().data(), cdb, 12);
  ++commandCount_;

  // Dropping off is for good: with after 3, commands 1 to 3 go on, and the 4th and every later one
  // are lost with no connection.
  for (const Fault& f : description_.faults)
    if (f.type == Fault::Type::DropOff && commandCount_ > f.after) droppedOff_ = true;
  if (droppedOff_) return Lost(kHostNoConnect, request);

  uint64_t delayMs = 0;
  const Fault* failure = nullptr;
  // Every matching fault's counter advances even after a failure is chosen. Delays add up, and the
  // first hit non-delay fault in description order wins.
  for (size_t i = 0; i < description_.faults.size(); ++i) {
    const Fault& f = description_.faults[i];
    if (f.type == Fault::Type::RefuseTimeout || f.type == Fault::Type::DropOff || !Matches(f.kind, request)) continue;
    if (!Hit(faultHits_[i], f)) continue;
    if (f.type == Fault::Type::Delay) delayMs += uint64_t{f.seconds} * 1000 + f.milliseconds;
    else if (!failure) failure = &f;
  }
  const bool activating = description_.vendorCommand && cdb[0] == kVendor && cdb[1] == 0x0F && cdb[2] == 0x80;
  // A commit and WRITE BUFFER mode 7 take activationSeconds more, so a 1 s 500 ms delay plus 10 s
  // gives 11500 ms.
  if (activating || (cdb[0] == kWriteBuffer && cdb[1] == 7)) delayMs += uint64_t{description_.update.activationSeconds} * 1000;

  if (delayMs > 0) {
    // A timeout of 0 means none. With 11500 ms against a 10 s timeout, it sleeps 10000 ms and
    // returns lost; Dispatch is never reached, so pages, pending blocks and boot state are
    // untouched.
    if (description_.enforceTimeouts && request.timeoutSeconds != 0 && delayMs > uint64_t{request.timeoutSeconds} * 1000) {
      // The host gives up on the command at its time-out; the drive never answers it.
      system_.SleepMs(request.timeoutSeconds * 1000);
      return Lost(kHostTimeOut, request);
    }
    system_.SleepMs(static_cast<uint32_t>(std::min<uint64_t>(delayMs, UINT32_MAX)));
  }

  if (failure && failure->type == Fault::Type::Throw) throw std::runtime_error(failure->text);
  if (failure && failure->type == Fault::Type::Fail) return Failed(*failure, request, sense);
  if (failure) return ShortAnswer(*failure, request, sense);

  const Reply reply = Dispatch(request);
  if (reply.ok) return Good();
  lastDeviceSense_ = FixedSenseBytes(*reply.sense);
  return Ended(kStatusCheckCondition, 0, std::nullopt, lastDeviceSense_, request.length, sense);
}

// Dispatch runs on a scratch copy, side effects included, so only the first count bytes reach the
// caller: a count of 36 out of 96 copies 36 and leaves the rest of the buffer as it was. Without a
// data-in buffer, the reply is the default success with 0 bytes moved; a refused command gives
// nullopt.
std::optional<uint32_t> EmulatedDrive::MoveAnswer(const TransportRequest& request, uint32_t count, Reply& reply) {
  if (request.direction != Direction::In || request.buffer == nullptr || request.length == 0) {
    reply = {};
    return 0;
  }
  std::vector<uint8_t> scratch(request.buffer, request.buffer + request.length);
  TransportRequest inner = request;
  inner.buffer = scratch.data();
  reply = Dispatch(inner);
  if (!reply.ok) return std::nullopt;
  const uint32_t n = std::min(count, request.length);
  std::memcpy(request.buffer, scratch.data(), n);
  return n;
}

// On data-in with moved above 0, the command really runs and its outcome is ignored; a data-out
// command is never dispatched, so nothing it carried is recorded. Unless set, residual is length
// minus moved: 96 with 36 moved gives 60. Raw sense bytes win over a Sense.
TransportResult EmulatedDrive::Failed(const Fault& f, const TransportRequest& request, uint8_t* sense) {
  // A data-in command may have moved part of its answer before it failed; nothing else happens.
  uint32_t moved = 0;
  if (f.moved > 0 && request.direction == Direction::In) {
    Reply ignored;
    moved = MoveAnswer(request, f.moved, ignored).value_or(0);
  } else if (request.direction == Direction::Out) {
    moved = std::min(f.moved, request.length);
  }
  const int64_t residual = f.residual ? int64_t{*f.residual} : int64_t{request.length} - moved;
  std::vector<uint8_t> bytes = f.senseBytes;
  if (bytes.empty() && f.sense) bytes = FixedSenseBytes(*f.sense);
  lastDeviceSense_ = bytes;
  return Ended(f.status, f.hostStatus, f.driverStatus, bytes, residual, sense);
}

// Data-in runs through MoveAnswer with the fault's moved count, and other directions run in full;
// a refused command still ends in check condition. Unless set, residual is length minus moved, so
// data-out gives 0 and data-in with no buffer gives the whole length.
TransportResult EmulatedDrive::ShortAnswer(const Fault& f, const TransportRequest& request, uint8_t* sense) {
  Reply reply;
  const std::optional<uint32_t> moved = request.direction == Direction::In ? MoveAnswer(request, f.moved, reply)
                                                                            : std::optional<uint32_t>{};
  if (request.direction != Direction::In) reply = Dispatch(request);
  if (!reply.ok) {
    lastDeviceSense_ = FixedSenseBytes(*reply.sense);
    return Ended(kStatusCheckCondition, 0, std::nullopt, lastDeviceSense_, request.length, sense);
  }
  const int64_t residual = f.residual ? int64_t{*f.residual} : int64_t{request.length} - moved.value_or(request.length);
  return Ended(0, 0, 0, {}, residual, sense);
}

EmulatedDrive::Reply EmulatedDrive::Dispatch(const TransportRequest& request) {
  switch (request.cdb[0]) {
    case kInquiry: return Inquiry(request);
    case kTestUnitReady: return TestUnitReady();
    case kVendor: return Vendor(request);
    case kWriteBuffer: return WriteBuffer(request);
    default: return {false, kInvalidOpcode};
  }
}

// The EVPD bit is refused. The vendor form needs byte 5 at 0xC0 and a drive described with it. The
// bytes copied are the least of the allocation length byte, the answer size and the transfer
// length.
EmulatedDrive::Reply EmulatedDrive::Inquiry(const TransportRequest& request) {
  const uint8_t* cdb = request.cdb;
  if (cdb[1] & 0x01) return {false, kInvalidField};  // no vital product data pages
  const bool vendorForm = cdb[5] == 0xC0 && description_.vendorInquiry;
  const auto answer = InquiryAnswer(vendorForm);
  const uint32_t n = std::min({uint32_t{cdb[4]}, kInquiryAnswerSize, request.length});
  if (request.buffer && request.direction == Direction::In) std::memcpy(request.buffer, answer.data(), n);
  return {};
}

EmulatedDrive::Reply EmulatedDrive::TestUnitReady() {
  // A pending mode-5 upload activates here first, which arms the counts. Unit attentions come
  // before not-ready: with 1 and 2, the answers are unit attention, then becoming ready twice,
  // then good.
  if (mode5Pending_) Activate();
  if (unitAttentions_ > 0) {
    --unitAttentions_;
    return {false, kUnitAttention};
  }
  if (notReady_ > 0) {
    --notReady_;
    return {false, kBecomingReady};
  }
  return {};
}

// Data is kept only for data-out transfers with a buffer. sub holds the mode for WRITE BUFFER, and
// offset holds the page for page writes and the address for block writes.
void EmulatedDrive::Record(const TransportRequest& request, uint8_t sub, uint8_t bufferId, uint8_t control,
                           uint32_t offset) {
  ReceivedData r{request.cdb[0], sub, bufferId, control, offset, {}};
  if (request.direction == Direction::Out && request.buffer && request.length > 0)
    r.data.assign(request.buffer, request.buffer + request.length);
  received_.push_back(std::move(r));
}

EmulatedDrive::Reply EmulatedDrive::Vendor(const TransportRequest& request) {
  if (!description_.vendorCommand) return {false, kInvalidOpcode};
  const uint8_t* cdb = request.cdb;
  if (cdb[1] != 0x0F) return {false, kInvalidField};
  const uint8_t sub = cdb[2];
  const uint16_t page = static_cast<uint16_t>(GetBigEndian16(cdb + 5));
  switch (sub) {
    case 0x00:  // probe: the drive answers with zeros
      if (request.buffer && request.direction == Direction::In) std::memset(request.buffer, 0, request.length);
      return {};
    case 0x01: {  // write page
      Record(request, sub, 0, cdb[11], page);
      const auto& data = received_.back().data;
      // Page 7 changes page7_, so CompatCode and the vendor INQUIRY follow it; other pages are
      // made on first write. At most kPageSize bytes are taken, and shorter data leaves the rest
      // of the page as it was.
      auto& target = page == 7 ? page7_ : otherPages_[page];
      std::copy_n(data.begin(), std::min<size_t>(data.size(), kPageSize), target.begin());
      return {};
    }
    case 0x02: {  // read page
      std::array<uint8_t, kPageSize> out{};
      if (page == 7) out = page7_;
      else if (auto it = otherPages_.find(page); it != otherPages_.end()) out = it->second;
      if (request.buffer && request.direction == Direction::In)
        std::memcpy(request.buffer, out.data(), std::min<uint32_t>(request.length, kPageSize));
      return {};
    }
    case 0x80:  // commit what the block writes brought
      Activate();
      return {};
    case 0x82: {  // write block
      const uint32_t address = GetBigEndian32(cdb + 4);
      Record(request, sub, 0, cdb[11], address);
      // A second block at the same control and address replaces the pending entry, while received_
      // keeps both.
      pending_[{WriteKind::VendorBlock, cdb[11], address}] = received_.size() - 1;
      return {};
    }
    default:
      return {false, kInvalidField};
  }
}

EmulatedDrive::Reply EmulatedDrive::WriteBuffer(const TransportRequest& request) {
  const uint8_t* cdb = request.cdb;
  const uint8_t mode = cdb[1];
  const uint8_t bufferId = cdb[2];
  const uint32_t offset = GetBigEndian24(cdb + 3);
  const uint8_t control = cdb[9];
  switch (mode) {
    case 1:  // open a download
      if (bufferId != 1) return {false, kInvalidField};
      Record(request, mode, bufferId, control, offset);
      return {};
    case 5: {
      Record(request, mode, bufferId, control, offset);
      const auto& data = received_.back().data;
      if (control == 0xC0 && request.length == 6) {  // a new code, reported from now on
        std::copy(data.begin(), data.end(), page7_.begin() + 122);
        return {};
      }
      const PendingKey key{WriteKind::Mode5, control, offset};
      pending_[key] = received_.size() - 1;
      mode5Pending_ = true;
      // The layout's last block activates at once; earlier blocks wait for it, for a TEST UNIT
      // READY or for another activation.
      if (IsLastBlock(key)) Activate();
      return {};
    }
    case 6:
      Record(request, mode, bufferId, control, offset);
      pending_[{WriteKind::Mode6, control, offset}] = received_.size() - 1;
      return {};
    case 7:
      Record(request, mode, bufferId, control, offset);
      if (control == 0x40) {  // the loader: it runs, the main firmware is untouched
        // Only pending entries with control 0x40 are dropped. The counts are armed without
        // Activate, so boot state, revision and the activation count stay as they were.
        std::erase_if(pending_, [](const auto& e) { return std::get<1>(e.first) == 0x40; });
        unitAttentions_ = description_.update.unitAttentions;
        notReady_ = description_.update.notReady;
        return {};
      }
      Activate();
      return {};
    default:
      return {false, kInvalidField};
  }
}

// True only when the layout's final step is a mode-5 write at this control and offset.
bool EmulatedDrive::IsLastBlock(const PendingKey& key) const {
  if (layout_.empty()) return false;
  const auto& last = layout_.back();
  return last.kind == WriteKind::Mode5 && PendingKey{last.kind, last.control, last.deviceOffset} == key;
}

bool EmulatedDrive::JudgeImage() const {
  // Activate calls this only with an expectation. Every layout step needs a pending write of
  // exactly its length, equal to the image at its sourceOffset when there is an image; the CRC
  // runs over the steps in layout order.
  const Expectation& e = *description_.update.expect;
  // With a compressed package the member that counts is the one for the code the drive holds
  // now, not the one it was described with.
  ImageBytes member;
  if (e.members) member = ImageBytes(MemberImageFor(*e.members, e.geometry.totalLength, CompatCode().data()));
  const ImageBytes& image = e.members ? member : e.image;
  size_t matched = 0;
  uint32_t crc = 0;
  for (const auto& s : layout_) {
    const auto it = pending_.find({s.kind, s.control, s.deviceOffset});
    if (it == pending_.end() || received_[it->second].data.size() != s.length) return false;
    ++matched;
    const auto& data = received_[it->second].data;
    if (!image.empty() && !std::equal(data.begin(), data.end(), image.begin() + s.sourceOffset)) return false;
    if (e.crc32) crc = Crc32(data.data(), data.size(), crc);
  }
  if (e.crc32 && crc != *e.crc32) return false;
  return matched == pending_.size();  // a block at a place the layout does not know spoils the image
}

void EmulatedDrive::Activate() {
  // Counted even with no expectation. With one, a whole image clears boot state and takes the new
  // revision, and anything else leaves boot state set with the revision kept. pending_ is always
  // emptied, so the next upload starts afresh.
  ++activations_;
  if (description_.update.expect) {
    lastImageComplete_ = JudgeImage();
    if (lastImageComplete_) {
      bootState_ = false;
      revision_ = Padded(description_.update.newRevision, 4);
    } else {
      bootState_ = true;
    }
  }
  pending_.clear();
  mode5Pending_ = false;
  unitAttentions_ = description_.update.unitAttentions;
  notReady_ = description_.update.notReady;
}

}  // namespace trevlomax::emulated
