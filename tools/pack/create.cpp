/*
 * Implements the create subcommand, which builds a package record in one zero-filled buffer. The
 * buffer holds the marker, then the image copied into the slot, then a trailer written from the
 * options. The record is then checked in a fixed order: structural validation is fatal, the marker
 * must occur only once, and analysis findings are judged with --force possibly overriding.
 * SealPackage runs only after every record byte is final. Numeric options are kept as text until
 * the trailer is filled, so errors can quote what the user typed.
 */
#include <algorithm>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "core/bytes.h"
#include "member_image.h"
#include "pack_file.h"
#include "package/member_decoder.h"
#include "package/package.h"
#include "package_report.h"
#include "package/package_integrity.h"

namespace trevlomax::pack {

namespace {

// Numeric fields hold their command-line text and defaults; Number parses and range-checks them
// later.
struct CreateOptions {
  std::string image, model, version, legacyVersion, output;
  std::string flashOptions = "0", startOffset = "0", totalLength, blockSize = "0x8000",
              identityOffset = "0xA000", timeout = "90";
  bool presetSilent = false, presetLog = false, presetHidden = false;
  bool force = false;
};

// Any text ParseNumber rejects, or any value above max, is a command-line error with exit status
// 2.
uint64_t Number(const std::string& name, const std::string& text, uint64_t max) {
  auto v = ParseNumber(text, max);
  if (!v) UsageFail("--" + name + ": '" + text + "' is not a number from 0 to " + std::to_string(max));
  return *v;
}

// Family A sends TotalLength bytes of the decoded member: by default all of the largest one,
// in whole blocks, and at least the compressed image, which the member search walks.
uint32_t DefaultTotalLength(const std::vector<uint8_t>& image, const std::string& model, uint32_t startOffset,
                            uint32_t blockSize) {
  const uint32_t size = static_cast<uint32_t>(image.size());
  const FamilyProtocol* family = ProtocolOf(model);
  // Any of these conditions falls back to the image's own size: no block size, a model in no
  // family, a family that sends stored bytes or uses passes, or a plain image.
  if (blockSize == 0 || !family || !family->sendsDecodedMember || !family->passes.empty() ||
      !StartsWithCompressedSignature(image))
    return size;
  // The copy is padded to the full slot because the member search reads slot memory. It is still
  // limited to the image's real size.
  std::vector<uint8_t> slot = image;
  slot.resize(kSlotSize, 0);
  uint32_t largest = 0;
  for (const MemberEntry& m : ListMembers(slot.data(), size)) largest = std::max(largest, m.decodedSize);
  // Rounds the largest decoded size up to whole blocks. For example, 0x19000 with 0x8000-byte
  // blocks gives 4 blocks, which is 0x20000 bytes.
  const uint64_t blocks = (uint64_t{largest} + blockSize - 1) / blockSize;
  // Room counts the whole blocks that fit between StartOffset and the end of the slot.
  const uint64_t room = (kSlotSize - startOffset) / blockSize * blockSize;
  // The result is never smaller than the image itself, even when the rounded decoded size or the
  // room is smaller.
  return static_cast<uint32_t>(std::max<uint64_t>(size, std::min(blocks * blockSize, room)));
}

// Fills the trailer at t, after the marker and the slot. Model and version are copied without a
// terminator, and the bytes left over stay zero from the buffer. CheckOptions has already limited
// their lengths.
void FillTrailer(const CreateOptions& o, const std::vector<uint8_t>& image, uint8_t* t) {
  t[trailer::FlashOptions] = static_cast<uint8_t>(Number("flash-options", o.flashOptions, 0xFF));
  std::memcpy(t + trailer::ModelCode, o.model.data(), o.model.size());
  std::memcpy(t + trailer::FirmwareVersion, o.version.data(), o.version.size());
  const auto start = static_cast<uint32_t>(Number("start-offset", o.startOffset, 0xFFFF));
  const auto block = static_cast<uint32_t>(Number("block-size", o.blockSize, 0xFFFF));
  PutBigEndian(t + trailer::StartOffset, 2, start);
  // The default length uses the start offset and block size just parsed, so they must be parsed
  // before this line.
  const uint64_t total = o.totalLength.empty() ? DefaultTotalLength(image, o.model, start, block)
                                               : Number("total-length", o.totalLength, 0xFFFFFFFF);
  PutBigEndian(t + trailer::TotalLength, 4, static_cast<uint32_t>(total));
  PutBigEndian(t + trailer::BlockSize, 2, block);
  PutBigEndian(t + trailer::IdentityBlockOffset, 4,
               static_cast<uint32_t>(Number("identity-offset", o.identityOffset, 0xFFFFFFFF)));
  t[trailer::Reserved29] = 0x42;
  PutBigEndian(t + trailer::CommandTimeout, 2, static_cast<uint32_t>(Number("timeout", o.timeout, 0xFFFF)));
  t[trailer::PresetSilent] = o.presetSilent;
  t[trailer::PresetExitCodeLog] = o.presetLog;
  t[trailer::PresetHidden] = o.presetHidden;
}

// An oversized image is a failure with status 1; a bad model or version is a usage error with
// status 2.
void CheckOptions(const CreateOptions& o, const std::vector<uint8_t>& image) {
  if (image.size() > kSlotSize)
    Fail("--image: " + std::to_string(image.size()) + " bytes does not fit the 2 MiB image slot");
  if (o.model.empty() || o.model.size() > 7) UsageFail("--model: must be 1 to 7 characters");
  if (o.version.size() != 4) UsageFail("--fw-version: must be 4 characters, such as 1.03");
  // Only printable ASCII, 0x20 to 0x7E, is accepted in the model and version.
  for (char c : o.model + o.version)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
      UsageFail("--model/--fw-version: printable ASCII characters only");
}

// Problems stop the package unless --force; warnings are shown either way.
void Judge(const PackageReport& report, bool force) {
  std::string problems;
  for (const Finding& f : report.findings) {
    // A finding's fix, when present, follows on its own indented line.
    const std::string text = f.what + (f.fix.empty() ? "" : "\n    to fix: " + f.fix);
    if (f.problem)
      problems += "\n  " + text;
    else
      std::cerr << "trevlomax-pack: warning: " << text << "\n";
  }
  if (problems.empty()) return;
  // Without --force, problems stop the run before SealPackage and WriteFile.
  if (!force) Fail("this package cannot work:" + problems + "\n(--force writes it anyway)");
  std::cerr << "trevlomax-pack: writing it although it cannot work (--force):" << problems << "\n";
}

// Takes the options by value so the legacy spelling can be folded into version without changing
// the stored options.
void RunCreate(CreateOptions o) {
  if (!o.legacyVersion.empty()) {
    // Giving both spellings is refused rather than letting one silently win.
    if (!o.version.empty()) UsageFail("give the firmware version once, with --fw-version");
    std::cerr << "trevlomax-pack: create --version is now --fw-version; the old spelling goes in the next release\n";
    o.version = o.legacyVersion;
  }
  if (o.version.empty()) UsageFail("--fw-version is required (the firmware version, such as 1.03)");
  std::string error;
  auto image = ReadFile(o.image, kSlotSize, error);
  if (!image) Fail(error);
  CheckOptions(o, *image);

  // Zero-filling the buffer leaves the unused slot bytes and every trailer byte not written below
  // as zero.
  std::vector<uint8_t> record(kRecordSize, 0);
  const std::string marker = PackageMarker();
  std::memcpy(record.data(), marker.data(), kMarkerSize);
  // The copy is skipped for an empty image, because passing memcpy a possibly null data() is
  // undefined even when the size is 0.
  if (!image->empty()) std::memcpy(record.data() + kMarkerSize, image->data(), image->size());
  FillTrailer(o, *image, record.data() + kMarkerSize + kSlotSize);

  // A malformed package is refused even with --force.
  const auto malformed = ValidatePackage(PackageView{record.data()});
  if (!malformed.empty()) {
    std::string all;
    for (const auto& p : malformed) all += "\n  " + p;
    Fail("the package would be malformed:" + all);
  }
  // Marker bytes inside the image would add a second marker, so the record could not be found
  // unambiguously.
  if (FindMarkers(record).size() != 1)
    Fail("--image: the image contains the package marker bytes; an executable could not hold it");
  // Analysis gets the image's real size, not the padded slot size.
  Judge(AnalysePackage(record.data(), static_cast<uint32_t>(image->size())), o.force);
  // Sealing comes last, after the trailer is written and all checks have passed.
  SealPackage(record.data());
  if (!WriteFile(o.output, record, error)) Fail(error);
}

}  // namespace

void RegisterCreate(CLI::App& app) {
  // The shared CreateOptions outlives this function through the callback's capture.
  auto o = std::make_shared<CreateOptions>();
  auto* sub = app.add_subcommand("create", "Write a package file (marker, 2 MiB slot, trailer, integrity field)");
  sub->add_option("--image", o->image, "Firmware image (plain or compressed), at most 2 MiB")->required();
  sub->add_option("--model", o->model, "Drive model code, up to 7 characters")->required();
  sub->add_option("--fw-version", o->version, "Firmware version: a digit, a separator, two digits (1.03)");
  // The first spelling, kept for one release; hidden from the help.
  sub->add_option("--version", o->legacyVersion)->group("");
  sub->add_option("--flash-options", o->flashOptions, "FlashOptions byte (default 0)");
  sub->add_option("--start-offset", o->startOffset, "StartOffset, 16-bit (default 0)");
  sub->add_option("--total-length", o->totalLength, "TotalLength (default: the image's size)");
  sub->add_option("--block-size", o->blockSize, "BlockSize, 16-bit (default 0x8000)");
  sub->add_option("--identity-offset", o->identityOffset, "IdentityBlockOffset (default 0xA000)");
  sub->add_option("--timeout", o->timeout, "CommandTimeout in seconds (default 90)");
  sub->add_flag("--preset-silent", o->presetSilent, "Start silent, as /s does");
  sub->add_flag("--preset-log", o->presetLog, "Write the exit-code log");
  sub->add_flag("--preset-hidden", o->presetHidden, "Start with the window hidden");
  sub->add_flag("--force", o->force, "Write the package even when it cannot work (not when it is malformed)");
  sub->add_option("-o,--output", o->output, "Package file to write")->required();
  sub->callback([o] { RunCreate(*o); });
}

}  // namespace trevlomax::pack
