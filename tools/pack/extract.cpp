#include <cstdio>
#include <iostream>

#include "commands.h"
#include "core/bytes.h"
#include "member_image.h"
#include "pack_file.h"
#include "package/member_decoder.h"
#include "update/families/family_protocol.h"

namespace trevlomax::pack {

namespace {

struct ExtractOptions {
  std::string code, check, output, input;
};

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

void RunExtract(const ExtractOptions& o) {
  const auto code = ParseCode(o.code);
  if (!code) Fail("--code: expected three bytes C0,C1,C2 (decimal or 0x-hex)");
  std::optional<uint32_t> checkLength;
  if (!o.check.empty()) {
    const auto v = ParseNumber(o.check, kDecodedImageSize);
    if (!v || *v < 6) Fail("--check: L must be a number from 6 to 0x200000");
    checkLength = static_cast<uint32_t>(*v);
  }
  std::string error;
  auto src = LoadMemberSource(o.input, error);
  if (!src) Fail(error);

  // The same search and decoding run as the tool's; its "." marks and reports pass through.
  MemberDecoder decoder(src->slot.data());
  std::copy(code->begin(), code->end(), decoder.WantedCode);
  if (!SearchMember(decoder, src->totalLength)) Fail("no member has the code " + o.code);
  const uint32_t start = decoder.MemberCodePos - 14;
  std::cout << "Member at " << Hex(start) << ": version " << int(decoder.MemberVersion()) << ", "
            << decoder.DecodedSize << " bytes\n";
  const DecodeOutcome outcome = decoder.DecodeMember();
  std::cerr << "\n";
  if (outcome != DecodeOutcome::Complete) Fail("the member could not be decoded; nothing written");

  const uint32_t size = decoder.DecodedSize;
  const std::vector<uint8_t> decoded(decoder.DecodedImage.begin(), decoder.DecodedImage.begin() + size);
  if (!WriteFile(o.output, decoded, error)) Fail(error);

  bool passed = true;
  if (checkLength) {
    passed = decoder.ImageChecksum(*checkLength);
    std::cout << "Checksum L=" << Hex(*checkLength) << ": " << (passed ? "zero (passes)" : "not zero (fails)") << "\n";
  } else {
    for (const uint32_t L : MemberChecksumLengths())
      std::cout << "Checksum L=" << Hex(L) << ": " << (decoder.ImageChecksum(L) ? "zero (passes)" : "not zero")
                << "\n";
  }
  if (!passed) throw CLI::RuntimeError(1);
}

}  // namespace

void RegisterExtract(CLI::App& app) {
  auto o = std::make_shared<ExtractOptions>();
  auto* sub = app.add_subcommand("extract", "Decode the member a drive code selects, as the tool would");
  sub->add_option("--code", o->code, "The drive's code bytes C0,C1,C2 (decimal or 0x-hex)")->required();
  sub->add_option("--check", o->check, "L of the checksum to verify (such as 0x170000)");
  sub->add_option("-o,--output", o->output, "Decoded image to write")->required();
  sub->add_option("INPUT", o->input, "Package file, compressed image or trevlomax executable")->required();
  sub->callback([o] { RunExtract(*o); });
}

}  // namespace trevlomax::pack
