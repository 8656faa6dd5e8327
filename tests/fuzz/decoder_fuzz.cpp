// Fuzz target: arbitrary image-slot contents through the member search and the decoding run,
// as the update procedure runs them (twice, so that a block left open carries into a run).
// Input: 3 bytes WantedCode, 4 bytes TotalLength (big-endian), then the slot from offset 0.
// WantedCode byte 0 bit 0 set keeps a member's own DecodedSize when it lies in the image's last
// 32 KiB (a run that reaches the end of the 2 MiB image); every other size up to 2 MiB is cut to
// 32 KiB (eight windows), so that runs stay quick. The decoded image is then checked
// with every checksum length the families use, as the transfer does before sending it.
// Must not crash, hang, or read or write outside the slot and the decoder's buffers.
//
// The slot past the input and the decoded image past what the runs wrote are zero, the same for
// every input: the search steps over the zero fill in one jump, and the checksums stop where
// the written part ends (zero words add nothing). Both give the same results as the full walk
// and sum; every byte the input reaches is still read by the decoder's own code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "lh4/huffman_decoder.h"
#include "models/model_table.h"
#include "package/member_decoder.h"
#include "package/package.h"

namespace {
// Made once: two 2 MiB buffers per input would make the target slow under the sanitizers.
struct Harness {
  std::vector<uint8_t> slot = std::vector<uint8_t>(trevlomax::kSlotSize, 0);
  trevlomax::MemberDecoder decoder{slot.data()};
  size_t used = 0;
  Harness() { decoder.SetStreams(nullptr, nullptr); }
};

// SearchMember's walk: restart, then on while no match and MemberCursor < totalLength. Headers
// wholly inside the zero fill (from `zeroFrom` on) differ only in where they stand, and none
// matches a wanted code other than 0,0,0; reading one overwrites all that the one before set.
// So the walk reads just the last two of such a run (the last may be one that no longer fits in
// the slot, which ends the search).
bool SearchOverZeroFill(trevlomax::MemberDecoder& decoder, uint32_t totalLength, uint32_t zeroFrom) {
  using namespace trevlomax;
  const uint8_t* wanted = decoder.WantedCode;
  const bool zeroMatches = wanted[0] == 0 && wanted[1] == 0 && wanted[2] == 0;
  bool match = decoder.ReadMemberHeader(true);
  while (!match && decoder.MemberCursor < totalLength) {
    const uint64_t at = decoder.MemberCursor;
    if (at >= zeroFrom && !zeroMatches) {
      const uint64_t belowTotal = (totalLength - 1 - at) / kMemberHeaderSize;
      const uint64_t offTheSlot =
          at + kMemberHeaderSize > kSlotSize ? 0 : (kSlotSize - kMemberHeaderSize - at) / kMemberHeaderSize + 1;
      // Stop one short: a header that does not fit leaves the fields of the one before it.
      const uint64_t skip = std::min(belowTotal, offTheSlot);
      if (skip > 1) decoder.MemberCursor = static_cast<uint32_t>(at + (skip - 1) * kMemberHeaderSize);
    }
    match = decoder.ReadMemberHeader(false);
  }
  return match;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trevlomax;
  static Harness h;
  static const std::vector<uint32_t> kChecksumLengths = [] {
    std::vector<uint32_t> lengths = MemberChecksumLengths();
    lengths.push_back(kDecodedImageSize + 2);  // longer than the image: refused, not read
    return lengths;
  }();
  if (size < 7) return 0;
  // memset, not fill_n: a coverage counter in a byte loop keeps it from becoming one.
  std::memset(h.slot.data(), 0, h.used);
  h.used = std::min<size_t>(size - 7, kSlotSize);
  std::copy_n(data + 7, h.used, h.slot.begin());
  // Decoded bytes land in whole 4 KiB windows, at most a match (256 bytes) past DecodedSize.
  size_t written = 0;
  MemberDecoder& decoder = h.decoder;
  decoder.Huffman().BlockCodesLeft = 0;  // every input starts as the first run after start-up
  std::copy_n(data, 3, decoder.WantedCode);
  const uint32_t totalLength = GetBigEndian32(data + 3);
  for (int run = 0; run < 2; ++run) {
    if (!SearchOverZeroFill(decoder, totalLength, static_cast<uint32_t>(h.used)))
      decoder.ReadMemberHeader(true);  // decode the first one anyway
    // Sizes up to 2 MiB only make runs slower, not different, but for the image's last 32 KiB,
    // where a run reaches the end of DecodedImage: keep those when asked, cut the rest.
    const bool reachesEnd = (data[0] & 1) != 0 && decoder.DecodedSize > kDecodedImageSize - 0x8000;
    if (decoder.DecodedSize <= kDecodedImageSize && !reachesEnd) decoder.DecodedSize &= 0x7FFF;
    if (decoder.DecodedSize <= kDecodedImageSize) {
      const size_t end = (size_t{decoder.DecodedSize} + 255 + kDecodeWindowSize - 1) / kDecodeWindowSize * kDecodeWindowSize;
      written = std::max(written, std::min<size_t>(end, kDecodedImageSize));
    }
    if (decoder.DecodeMember() == DecodeOutcome::Complete) {
      for (const uint32_t length : kChecksumLengths) {
        // Past the written part every word is 0; a length past the image is asked as it is (refused).
        const bool inImage = length <= decoder.DecodedImage.size();
        (void)decoder.ImageChecksum(inImage ? static_cast<uint32_t>(std::min<size_t>(length, written + 6)) : length);
      }
    }
    (void)decoder.MemberVersion();
  }
  // The next input starts with the zero image a new run of the program has.
  std::memset(decoder.DecodedImage.data(), 0, written);
  return 0;
}
