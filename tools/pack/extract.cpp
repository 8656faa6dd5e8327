/*
 * Implements the extract subcommand, which decodes the member selected by a drive code. The input
 * can be a package file, a compressed image or an executable. MemberDecoder searches the slot for
 * the code, decodes that member and then checks its word sum. The steps run in that order: search,
 * decode, then checksum. When a check length applies, the file is written only if the checksum
 * passes. When no length applies, every known length is only reported and the file is written
 * regardless.
 */
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "hex_text.h"
#include "core/bytes.h"
#include "member_image.h"
#include "os/platform.h"
#include "pack_file.h"
#include "package/member_decoder.h"
#include "models/model_table.h"

namespace trevlomax::pack {

namespace {

struct ExtractOptions {
  std::string code, check, output, input;
  bool quiet = false;
};

// The length to verify: --check, else the one the package's family verifies; none for a bare
// image or a family that never decodes (every family's length is then only reported).
std::optional<uint32_t> CheckLength(const ExtractOptions& o, const MemberSource& src) {
  // An explicit --check overrides the family's length; values from 6 up to kDecodedImageSize are
  // accepted.
  if (!o.check.empty()) {
    const auto v = ParseNumber(o.check, kDecodedImageSize);
    if (!v || *v < 6) UsageFail("--check: L must be a number from 6 to 0x200000");
    return static_cast<uint32_t>(*v);
  }
  // A bare image has no model, so it has no family and no length to verify.
  const FamilyProtocol* family = src.isPackage ? ProtocolOf(src.model) : nullptr;
  if (family && family->sendsDecodedMember) return family->checksumLength;
  return std::nullopt;
}

void RunExtract(const ExtractOptions& o) {
  const auto code = ParseCode(o.code);
  if (!code) UsageFail("--code: expected three bytes C0,C1,C2 (decimal or 0x-hex)");
  std::string error;
  auto src = LoadMemberSource(o.input, error);
  if (!src) Fail(error);
  const std::optional<uint32_t> checkLength = CheckLength(o, *src);

  // The same search and decoding run as the tool's. Its "." marks are for a person watching.
  MemberDecoder decoder(src->slot.data());
  // Progress marks go to stderr only when it is a terminal and --quiet is not set; otherwise they
  // are dropped.
  const bool marks = !o.quiet && StandardErrorIsTerminal();
  decoder.SetStreams(&std::cout, marks ? &std::cerr : nullptr);
  std::copy(code->begin(), code->end(), decoder.WantedCode);
  if (!SearchMember(decoder, src->totalLength)) Fail("no member has the code " + o.code);
  // The reported start is 14 bytes before the position where the member's code was found.
  const uint32_t start = decoder.MemberCodePos - 14;
  std::cout << "Member at " << Hex(start) << ": version " << int(decoder.MemberVersion()) << ", "
            << decoder.DecodedSize << " bytes\n";
  const DecodeOutcome outcome = decoder.DecodeMember();
  decoder.EndMarksLine();
  // An incomplete decode stops the run before any checksum or write.
  if (outcome != DecodeOutcome::Complete) Fail("the member could not be decoded; nothing written");

  if (checkLength) {
    const bool passed = decoder.ImageChecksum(*checkLength);
    std::cout << "Checksum L=" << Hex(*checkLength) << ": " << (passed ? "zero (passes)" : "not zero (fails)") << "\n";
    if (!passed) Fail("the checksum over " + Hex(*checkLength) + " bytes fails; " + o.output + " not written");
  } else {
    // With no length to verify, every known length is reported and a failing one does not stop the
    // write.
    for (const uint32_t L : MemberChecksumLengths())
      std::cout << "Checksum L=" << Hex(L) << ": " << (decoder.ImageChecksum(L) ? "zero (passes)" : "not zero")
                << "\n";
  }
  // Only the first DecodedSize bytes of the decoder's buffer are written.
  const std::vector<uint8_t> decoded(decoder.DecodedImage.begin(), decoder.DecodedImage.begin() + decoder.DecodedSize);
  if (!WriteFile(o.output, decoded, error)) Fail(error);
}

}  // namespace

void RegisterExtract(CLI::App& app) {
  auto o = std::make_shared<ExtractOptions>();
  auto* sub = app.add_subcommand("extract", "Decode the member a drive code selects, as the tool would");
  sub->add_option("--code", o->code, "The drive's code bytes C0,C1,C2 (decimal or 0x-hex)")->required();
  sub->add_option("--check", o->check,
                  "L of the checksum to verify (default: the length the package's family verifies)");
  sub->add_flag("-q,--quiet", o->quiet, "No progress marks (they are shown only on a terminal anyway)");
  sub->add_option("-o,--output", o->output, "Decoded image to write, only once it passed the checksum")->required();
  sub->add_option("INPUT", o->input, "Package file, compressed image or trevlomax executable")->required();
  sub->callback([o] { RunExtract(*o); });
}

}  // namespace trevlomax::pack
