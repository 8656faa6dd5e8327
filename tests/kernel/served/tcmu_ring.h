#pragma once
// The TCM-User command ring as a served drive reads it: entries between our read position and
// the kernel's head, the data they point at, and the responses written back in place. The kernel's
// ring layout itself is reached through tcmu_abi.c.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trevlomax::served {

// A run of data bytes in the shared map.
struct DataSegment {
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct RingEntry {
  enum class Kind { Pad, Command, TaskManagement, Unknown };
  Kind kind = Kind::Unknown;
  uint32_t length = 0;  // bytes of ring this entry takes
  uint16_t cmdId = 0;
  // Command: the CDB as the target core stored it, cut to its opcode group's length.
  uint8_t cdb[16] = {};
  uint32_t cdbLength = 0;
  std::vector<DataSegment> data;
  // Task management: the function and the commands it names.
  bool abort = false;
  std::vector<uint16_t> named;
};

class Ring {
 public:
  // `map` is the whole uio map 0 of `size` bytes; false with a reason when it is no TCM-User ring.
  bool Attach(uint8_t* map, size_t size, std::string& why);
  bool HasEntry() const;
  // The entry at the read position; the position stays.
  RingEntry Peek() const;
  // Every entry after the read position, up to the head (for a look ahead while a command runs).
  std::vector<RingEntry> Ahead() const;
  // Skips the entry at the read position; a skipped entry needs no answer.
  void Skip();
  // Answers the command at the read position and moves on: status, sense as the device sends
  // it, and for data-in the bytes that really arrived (`readLength`, when shorter than asked).
  void Complete(uint8_t status, const std::vector<uint8_t>& sense, const uint64_t* readLength);
  uint8_t* Bytes(const DataSegment& s) const { return map_ + s.offset; }
  bool Fits(const DataSegment& s) const { return s.offset <= size_ && s.length <= size_ - s.offset; }

 private:
  RingEntry EntryAt(uint32_t position) const;
  void Advance(uint32_t length);

  uint8_t* map_ = nullptr;
  size_t size_ = 0;
  uint32_t ringOffset_ = 0;
  uint32_t ringSize_ = 0;
  uint32_t position_ = 0;  // our read position, also the tail we give back (answers go in order)
};

}  // namespace trevlomax::served
