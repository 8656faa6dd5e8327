/*
 * Walks the members that stand back to back in the image slot and reads each header into the
 * decoder's public fields, which DecodeMember and MemberVersion then use. ReadMemberHeader points
 * the shared HuffmanDecoder at the member's coded bytes and moves MemberCursor past them, so each
 * call reads the next member, and SearchMember drives that loop.
 */
#include "package/member_decoder.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <string>

#include "core/bytes.h"
#include "lh4/huffman_decoder.h"
#include "package/member_header.h"
#include "package/package.h"

namespace trevlomax {

namespace {

// MemberCursor once the search has run off the slot: no header can be read there.
constexpr uint32_t kPastTheSlot = std::numeric_limits<uint32_t>::max();

std::unique_ptr<uint8_t[]> HeapWindow(uint32_t size) {
  // The nothrow form yields null instead of throwing when memory runs out; DecodeMember reports
  // that null as out of memory and stops early.
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

}  // namespace

MemberDecoder::MemberDecoder(const uint8_t* slot, bool withImage)
    : DecodedImage(withImage ? kDecodedImageSize : 0, 0),
      AllocateWindow(HeapWindow),
      slot_(slot),
      huffman_(std::make_unique<HuffmanDecoder>(slot, kSlotSize)),
      out_(&std::cout),
      err_(&std::cerr) {}

MemberDecoder::~MemberDecoder() = default;

void MemberDecoder::SetStreams(std::ostream* out, std::ostream* err) {
  out_ = out;
  err_ = err;
  // The Huffman decoder's table reports go to the same stream as the run's messages.
  huffman_->Reports = out;
}

void MemberDecoder::EndMarksLine() {
  // Clearing the flag keeps a second call from starting an empty line.
  if (marksOpen_ && err_) *err_ << "\n" << std::flush;
  marksOpen_ = false;
}

bool MemberDecoder::ReadMemberHeader(bool restart) {
  if (restart) MemberCursor = 0;
  const uint32_t h = MemberCursor;
  // The sum is taken in 64 bits, so a cursor near the 32-bit limit cannot wrap past the check;
  // kPastTheSlot also fails it.
  if (uint64_t{h} + kMemberHeaderSize > kSlotSize) {
    // Nothing left to read: the search ends here without a match.
    MemberCursor = kPastTheSlot;
    return false;
  }
  const uint8_t* header = slot_ + h;
  HuffmanDecoder& bits = *huffman_;
  bits.InputPos = h + kMemberHeaderSize;
  DecodedSize = GetBigEndian32(header + member_header::DecodedSize);
  bits.InputLeft = GetBigEndian32(header + member_header::CompressedSize);
  // The last marker of the version area; MemberVersionPos is one past it.
  MemberVersionPos = h + member_header::VersionArea;
  const uint32_t areaEnd = member_header::VersionArea + member_header::VersionAreaSize;
  // The scan runs backwards from the area's end, so the last marker wins; a marker at header
  // offset 40 sets MemberVersionPos to h + 41.
  for (uint32_t past = areaEnd; past > member_header::VersionArea; --past) {
    if (header[past - 1] == member_header::kVersionMarker) {
      MemberVersionPos = h + past;
      break;
    }
  }
  MemberCodePos = h + member_header::Code;
  // A CompressedSize that would carry the cursor past 4 GiB (and wrap) ends the search instead.
  const uint64_t next = uint64_t{h} + kMemberHeaderSize + bits.InputLeft;
  MemberCursor = next > kPastTheSlot ? kPastTheSlot : static_cast<uint32_t>(next);
  const uint8_t* code = header + member_header::Code;
  // Only c0, c1 and c2 at the even offsets are compared; the complement bytes are not checked
  // here.
  return code[0] == WantedCode[0] && code[2] == WantedCode[1] && code[4] == WantedCode[2];
}

uint8_t MemberDecoder::MemberVersion() const {
  auto at = [this](uint64_t pos) -> uint8_t { return pos < kSlotSize ? slot_[pos] : 0; };
  // With MemberVersionPos one past the marker, +2 and +3 are the marker's +3 and +4; without a
  // marker they fall on header bytes 34 and 35. Digits stored as ~'0' and ~'3' give 10 * 0 + 3 =
  // 3.
  const int tens = static_cast<uint8_t>(~at(uint64_t{MemberVersionPos} + 2));
  const int units = static_cast<uint8_t>(~at(uint64_t{MemberVersionPos} + 3));
  return static_cast<uint8_t>(10 * (tens - '0') + (units - '0'));
}

bool MemberDecoder::ImageChecksum(uint32_t length) const {
  if (length > DecodedImage.size()) return false;
  return WordSum(DecodedImage.data(), length) == 0;
}

bool SearchMember(MemberDecoder& decoder, uint32_t totalLength) {
  bool match = decoder.ReadMemberHeader(true);
  while (!match && decoder.MemberCursor < totalLength) match = decoder.ReadMemberHeader(false);
  return match;
}

}  // namespace trevlomax
