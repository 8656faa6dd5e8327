// Fuzz target: arbitrary image-slot contents through the member search and the decoding run,
// as the update procedure runs them (twice, so that a block left open carries into a run).
// Input: 3 bytes WantedCode, 4 bytes TotalLength (big-endian), then the slot from offset 0.
// WantedCode byte 0 bit 0 set keeps a member's own DecodedSize (up to the full 2 MiB); clear,
// sizes are cut to 128 KiB so that most runs stay quick. The decoded image is then checked
// with every checksum length the families use, as the transfer does before sending it.
// Must not crash, hang, or read or write outside the slot and the decoder's buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "package/huffman_decoder.h"
#include "package/member_decoder.h"
#include "core/bytes.h"
#include "package/package.h"
#include "update/families/family_protocol.h"

namespace {
// Made once: two 2 MiB buffers per input would make the target slow under the sanitizers.
struct Harness {
  std::vector<uint8_t> slot = std::vector<uint8_t>(trevlomax::kSlotSize, 0);
  trevlomax::MemberDecoder decoder{slot.data()};
  size_t used = 0;
  Harness() { decoder.SetStreams(nullptr, nullptr); }
};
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
  std::fill_n(h.slot.begin(), h.used, 0);
  h.used = std::min<size_t>(size - 7, kSlotSize);
  std::copy_n(data + 7, h.used, h.slot.begin());
  MemberDecoder& decoder = h.decoder;
  decoder.Huffman().BlockCodesLeft = 0;  // every input starts as the first run after start-up
  std::copy_n(data, 3, decoder.WantedCode);
  const uint32_t totalLength = GetBigEndian32(data + 3);
  for (int run = 0; run < 2; ++run) {
    if (!SearchMember(decoder, totalLength)) decoder.ReadMemberHeader(true);  // decode the first one anyway
    // Sizes up to 2 MiB only make runs slower, not different: keep most of them short.
    if (decoder.DecodedSize <= kDecodedImageSize && (data[0] & 1) == 0) decoder.DecodedSize &= 0x1FFFF;
    if (decoder.DecodeMember() == DecodeOutcome::Complete)
      for (const uint32_t length : kChecksumLengths) (void)decoder.ImageChecksum(length);
    (void)decoder.MemberVersion();
  }
  return 0;
}
