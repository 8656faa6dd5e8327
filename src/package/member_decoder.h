#pragma once
// Compressed images: members (48-byte header + coded data) back to back in the image slot.
// The member search, one decoding run into DecodedImage, and the checksum rule.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

#include "lh4/format.h"

namespace trevlomax {

inline constexpr uint32_t kMemberHeaderSize = 48;  // the layout: member_header.h
inline constexpr uint32_t kDecodedImageSize = 0x200000;

enum class DecodeOutcome {
  Complete,     // the member decoded to its DecodedSize
  StoppedEarly  // the run could not finish safely (or had no window): the update must stop
};

class HuffmanDecoder;  // bit input and code tables (lh4/huffman_decoder.h)
struct DecodeWindow;   // the run's 4 KiB window (lh4/decode_window.h)

class MemberDecoder {
 public:
  // `slot` is the 2 MiB image slot of the package (kept by reference). Without `withImage`,
  // DecodedImage stays empty until a decoding run needs it: a plain package never decodes.
  explicit MemberDecoder(const uint8_t* slot, bool withImage = true);
  ~MemberDecoder();
  MemberDecoder(const MemberDecoder&) = delete;
  MemberDecoder& operator=(const MemberDecoder&) = delete;

  // Reads the header at MemberCursor (at 0 when restart); true when its code bytes equal WantedCode.
  bool ReadMemberHeader(bool restart);
  // Decodes the member read last into DecodedImage.
  DecodeOutcome DecodeMember();
  // Big-endian words at 0, 2, ..., L - 6 sum to 0 modulo 65,536.
  bool ImageChecksum(uint32_t length) const;
  // Version digits of the member read last (slot bytes outside the slot read as 0).
  uint8_t MemberVersion() const;

  uint8_t WantedCode[3] = {};
  uint32_t MemberCursor = 0;
  uint32_t MemberCodePos = 0;
  uint32_t MemberVersionPos = 0;
  uint32_t DecodedSize = 0;
  std::vector<uint8_t> DecodedImage;  // kDecodedImageSize bytes, zero at start, never cleared

  HuffmanDecoder& Huffman() { return *huffman_; }

  // Where the run's "." marks (Err) and messages (Out, also the table reports) go: the standard
  // streams unless a test or tool redirects them; null discards.
  void SetStreams(std::ostream* out, std::ostream* err);
  // Ends the line of the last run's marks, if it wrote any, so that the next note starts a line.
  void EndMarksLine();
  // Gives a run its DecodeWindow; returns null when no memory is available. Tests replace it.
  std::function<std::unique_ptr<uint8_t[]>(uint32_t size)> AllocateWindow;

 private:
  DecodeOutcome DecodeInto(DecodeWindow& window);

  const uint8_t* slot_;
  std::unique_ptr<HuffmanDecoder> huffman_;
  std::ostream* out_;
  std::ostream* err_;
  bool marksOpen_ = false;
};

// The search as its callers run it: restart, then on while no match and MemberCursor < totalLength.
bool SearchMember(MemberDecoder& decoder, uint32_t totalLength);

}  // namespace trevlomax
