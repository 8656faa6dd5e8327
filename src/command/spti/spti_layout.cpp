/*
 * Encodes and decodes the x64 Windows byte layouts declared in spti_layout.h: the direct
 * pass-through header with its sense area, SCSI_ADDRESS, the adapter property query and
 * descriptor, and the CD-ROM exclusive lock requests. Multi-byte fields are written and read byte
 * by byte, little-endian, through the Put and Get helpers, so the bytes are the same on any host.
 */
#include "command/spti/spti_layout.h"

#include <algorithm>
#include <cstring>

namespace trevlomax::spti {

namespace {

// Low byte first: Put16(at, 0x1234) stores 0x34 then 0x12, and only the low 16 bits of v are kept.
void Put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  Put16(at, v);
  Put16(at + 2, v >> 16);
}
void Put64(uint8_t* at, uint64_t v) {
  Put32(at, static_cast<uint32_t>(v));
  Put32(at + 4, static_cast<uint32_t>(v >> 32));
}
uint32_t Get32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

}  // namespace

PassThroughBlock EncodePassThrough(const PassThroughFields& f) {
  PassThroughBlock b{};
  // Length counts the header alone. The sense area follows at SenseInfoOffset 56, inside the same
  // block.
  Put16(&b[ptd::Length], ptd::HeaderSize);
  b[ptd::PathId] = f.pathId;
  b[ptd::TargetId] = f.targetId;
  b[ptd::Lun] = f.lun;
  // CdbLength is always 12, the size of PassThroughFields::cdb, although the Cdb slot has room for
  // 16.
  b[ptd::CdbLength] = sizeof f.cdb;
  b[ptd::SenseInfoLength] = kPassThroughSense;
  b[ptd::DataIn] = f.dataIn;
  Put32(&b[ptd::DataTransferLength], f.length);
  Put32(&b[ptd::TimeOutValue], f.timeoutSeconds);
  Put64(&b[ptd::DataBuffer], f.buffer);
  Put32(&b[ptd::SenseInfoOffset], ptd::HeaderSize);
  std::memcpy(&b[ptd::Cdb], f.cdb, sizeof f.cdb);
  return b;
}

PassThroughReturn DecodePassThrough(const PassThroughBlock& b) {
  PassThroughReturn r;
  r.scsiStatus = b[ptd::ScsiStatus];
  // The written-back sense length is clamped to the 32-byte area, so readers of the sense never go
  // past the block.
  r.senseLength = std::min<uint8_t>(b[ptd::SenseInfoLength], kPassThroughSense);
  r.moved = Get32(&b[ptd::DataTransferLength]);
  return r;
}

bool DecodeScsiAddress(const uint8_t* bytes, size_t returned, ScsiAddress& a) {
  // Fewer than 8 returned bytes means the address was not filled. Bytes 0 to 3 are its Length
  // field and are skipped.
  if (returned < kScsiAddressSize) return false;
  a.port = bytes[4];
  a.path = bytes[5];
  a.target = bytes[6];
  a.lun = bytes[7];
  return true;
}

std::array<uint8_t, kPropertyQuerySize> EncodeAdapterQuery() {
  std::array<uint8_t, kPropertyQuerySize> q{};
  Put32(&q[0], 1);  // the adapter's property
  Put32(&q[4], 0);  // the standard query
  return q;
}

bool DecodeAdapterDescriptor(const uint8_t* bytes, size_t returned, AdapterLimits& limits) {
  // The descriptor must reach through the 4-byte AlignmentMask, that is 20 bytes.
  if (returned < kAdapterAlignmentMask + 4) return false;
  limits.maxTransfer = Get32(bytes + kAdapterMaxTransfer);
  limits.alignmentMask = Get32(bytes + kAdapterAlignmentMask);
  return true;
}

std::array<uint8_t, kExclusiveLockSize> EncodeExclusiveLock(const std::string& callerName) {
  std::array<uint8_t, kExclusiveLockSize> l{};
  Put32(&l[0], kLockDevice);
  Put32(&l[4], kLockIgnoreVolume);
  // At most 63 bytes are copied, so the zeroed last byte stays the NUL. A longer name is cut
  // short.
  std::memcpy(&l[8], callerName.data(), std::min(callerName.size(), kCallerNameSize - 1));
  return l;
}

std::array<uint8_t, kExclusiveAccessSize> EncodeExclusiveUnlock() {
  // An unlock is RequestType 2 with Flags left at 0.
  std::array<uint8_t, kExclusiveAccessSize> u{};
  Put32(&u[0], kUnlockDevice);
  return u;
}

}  // namespace trevlomax::spti
