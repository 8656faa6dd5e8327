/*
 * Walks the TCM-User command ring from its own read position toward the kernel's head, decoding
 * entries through tcmu_abi and answering them in place. `Attach` must run first. The read position
 * is also the tail handed back, so entries are consumed strictly in order: `Skip` or `Complete`
 * each move it by one entry's length and publish it. `Ahead` reads past the current entry without
 * moving anything.
 */
#include "tcmu_ring.h"

#include <algorithm>
#include <cstring>

#include "tcmu_abi.h"

namespace trevlomax::served {

namespace {

// How many CDB bytes the target core keeps, by opcode group (it sizes every CDB this way:
// a 12-byte vendor command C0h-FFh arrives as 10 bytes).
uint32_t GroupLength(uint8_t opcode) {
  static constexpr uint32_t kLengths[8] = {6, 10, 10, 12, 16, 12, 10, 10};
  // The top three bits pick the group: 0x3B >> 5 is 1, 10 bytes; 0xF3 >> 5 is 7, also 10 bytes. No
  // group exceeds the 16-byte `cdb` array.
  return kLengths[opcode >> 5];
}

}  // namespace

bool Ring::Attach(uint8_t* map, size_t size, std::string& why) {
  if (tcmu_abi_mailbox(map, size, &ringOffset_, &ringSize_) != 0) {
    why = "no TCM-User mailbox of the known version at the start of the map";
    return false;
  }
  map_ = map;
  size_ = size;
  // Starts at the kernel's tail, so entries answered before the attach are not read again.
  position_ = tcmu_abi_tail(map);
  return true;
}

bool Ring::HasEntry() const { return position_ != tcmu_abi_head(map_); }

RingEntry Ring::EntryAt(uint32_t position) const {
  const uint8_t* at = map_ + ringOffset_ + position;
  tcmu_abi_entry raw;
  tcmu_abi_read(at, &raw);
  RingEntry e;
  e.length = raw.length;
  e.cmdId = raw.cmd_id;
  switch (raw.op) {
    case TCMU_ABI_PAD: e.kind = RingEntry::Kind::Pad; break;
    case TCMU_ABI_CMD:
      e.kind = RingEntry::Kind::Command;
      // `cdb_off` is an offset into the whole map, not the ring; the length is clipped so the copy
      // ends inside the map.
      if (raw.cdb_off < size_) {
        e.cdbLength = std::min<uint32_t>(GroupLength(map_[raw.cdb_off]), static_cast<uint32_t>(size_ - raw.cdb_off));
        std::memcpy(e.cdb, map_ + raw.cdb_off, e.cdbLength);
      }
      for (uint32_t i = 0; i < raw.iov_count; ++i) {
        DataSegment d;
        tcmu_abi_iov(at, i, &d.offset, &d.length);
        e.data.push_back(d);
      }
      break;
    case TCMU_ABI_TMR:
      e.kind = RingEntry::Kind::TaskManagement;
      e.abort = raw.abort != 0;
      for (uint32_t i = 0; i < raw.named_count; ++i) e.named.push_back(tcmu_abi_named(at, i));
      break;
    default: break;
  }
  return e;
}

RingEntry Ring::Peek() const { return EntryAt(position_); }

std::vector<RingEntry> Ring::Ahead() const {
  std::vector<RingEntry> entries;
  const uint32_t head = tcmu_abi_head(map_);
  if (position_ == head) return entries;
  // Starts after the entry at the read position, the one being served.
  uint32_t p = (position_ + EntryAt(position_).length) % ringSize_;
  while (p != head) {
    entries.push_back(EntryAt(p));
    if (entries.back().length == 0) break;  // not written out yet: look again later
    p = (p + entries.back().length) % ringSize_;
  }
  return entries;
}

void Ring::Advance(uint32_t length) {
  // Wraps at the ring size: with 65536 bytes, position 65000 plus 1024 gives 488.
  position_ = (position_ + length) % ringSize_;
  tcmu_abi_set_tail(map_, position_);
}

void Ring::Skip() { Advance(Peek().length); }

void Ring::Complete(uint8_t status, const std::vector<uint8_t>& sense, const uint64_t* readLength) {
  uint8_t* at = map_ + ringOffset_ + position_;
  // The length is taken before the response is written into the same entry.
  const uint32_t length = Peek().length;
  // The response lies over the request: everything of the request has been read before.
  tcmu_abi_respond(at, status, sense.data(), sense.size(), readLength ? static_cast<int64_t>(*readLength) : -1);
  Advance(length);
}

}  // namespace trevlomax::served
