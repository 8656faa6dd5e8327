// The decoding run of one member: the register loop (fast_decode) for every stretch it can take,
// the exact steps for the rest, into the 4 KiB window and on into DecodedImage.
#include "package/member_decoder.h"

#include <iostream>
#include <memory>
#include <string>

#include "lh4/decode_window.h"
#include "lh4/fast_decode.h"
#include "lh4/huffman_decoder.h"

namespace trevlomax {

DecodeOutcome MemberDecoder::DecodeMember() {
  if (DecodedImage.empty()) DecodedImage.assign(kDecodedImageSize, 0);
  std::unique_ptr<uint8_t[]> window = AllocateWindow ? AllocateWindow(kDecodeWindowSize) : nullptr;
  if (!window) {
    if (out_) *out_ << "\nOut of memory.\n" << std::flush;
    return DecodeOutcome::StoppedEarly;
  }
  // A member larger than DecodedImage cannot be decoded where the transfer reads it.
  if (DecodedSize > kDecodedImageSize) return DecodeOutcome::StoppedEarly;

  huffman_->ResetBitInput();
  DecodeWindow w{window.get(), DecodedImage.data(), kDecodedImageSize};
  const DecodeOutcome outcome = DecodeInto(w);
  if (outcome == DecodeOutcome::Complete && w.r > 0) {
    w.Store(w.r);
    ++w.marks;
  }
  // One write for all of the run's marks: a write per window costs more than the window.
  if (err_) {
    const std::string marks(w.marks, '.');
    err_->write(marks.data(), static_cast<std::streamsize>(marks.size()));
    err_->flush();
    marksOpen_ = !marks.empty();
  }
  return outcome;
}

// The register loop takes every stretch it can; the exact steps take the rest, one code each.
DecodeOutcome MemberDecoder::DecodeInto(DecodeWindow& w) {
  HuffmanDecoder& bits = *huffman_;
  uint32_t produced = 0;
  while (produced < DecodedSize) {
    produced = DecodeFast(bits, w, produced, DecodedSize);
    if (produced >= DecodedSize) break;
    const uint16_t c = bits.DecodeSymbol();
    if (bits.Faulted()) return DecodeOutcome::StoppedEarly;
    if (c < kLiteralCount) {
      w.Put(static_cast<uint8_t>(c));
      ++produced;
      continue;
    }
    const uint32_t n = c - kMatchSymbolBias;
    const uint32_t before = produced;
    produced += n;
    const uint32_t p = bits.DecodePosition();
    // A match may only repeat bytes this member has already produced.
    if (bits.Faulted() || p + 1 > before) return DecodeOutcome::StoppedEarly;
    w.Copy(p + 1, n);
  }
  return DecodeOutcome::Complete;
}

}  // namespace trevlomax
