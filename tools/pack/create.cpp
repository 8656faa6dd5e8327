#include <cstring>
#include <iostream>

#include "commands.h"
#include "core/bytes.h"
#include "pack_file.h"
#include "package/package.h"
#include "package/package_integrity.h"

namespace trevlomax::pack {

namespace {

struct CreateOptions {
  std::string image, model, version, output;
  std::string flashOptions = "0", startOffset = "0", totalLength, blockSize = "0x8000",
              identityOffset = "0xA000", timeout = "90";
  bool presetSilent = false, presetLog = false, presetHidden = false;
};

uint64_t Number(const std::string& name, const std::string& text, uint64_t max) {
  auto v = ParseNumber(text, max);
  if (!v) Fail("--" + name + ": '" + text + "' is not a number from 0 to " + std::to_string(max));
  return *v;
}

void RunCreate(const CreateOptions& o) {
  std::string error;
  auto image = ReadFile(o.image, kSlotSize, error);
  if (!image) Fail(error);
  if (image->size() > kSlotSize)
    Fail("--image: " + std::to_string(image->size()) + " bytes does not fit the 2 MiB image slot");
  if (o.model.empty() || o.model.size() > 7) Fail("--model: must be 1 to 7 characters");
  if (o.version.size() != 4) Fail("--version: must be 4 characters, such as 1.03");
  for (char c : o.model + o.version)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
      Fail("--model/--version: printable ASCII characters only");

  std::vector<uint8_t> record(kRecordSize, 0);
  const std::string marker = PackageMarker();
  std::memcpy(record.data(), marker.data(), kMarkerSize);
  if (!image->empty()) std::memcpy(record.data() + kMarkerSize, image->data(), image->size());
  uint8_t* t = record.data() + kMarkerSize + kSlotSize;
  t[trailer::FlashOptions] = static_cast<uint8_t>(Number("flash-options", o.flashOptions, 0xFF));
  std::memcpy(t + trailer::ModelCode, o.model.data(), o.model.size());
  std::memcpy(t + trailer::FirmwareVersion, o.version.data(), o.version.size());
  PutBigEndian(t + trailer::StartOffset, 2, static_cast<uint32_t>(Number("start-offset", o.startOffset, 0xFFFF)));
  const uint64_t total =
      o.totalLength.empty() ? image->size() : Number("total-length", o.totalLength, 0xFFFFFFFF);
  PutBigEndian(t + trailer::TotalLength, 4, static_cast<uint32_t>(total));
  PutBigEndian(t + trailer::BlockSize, 2, static_cast<uint32_t>(Number("block-size", o.blockSize, 0xFFFF)));
  PutBigEndian(t + trailer::IdentityBlockOffset, 4, static_cast<uint32_t>(Number("identity-offset", o.identityOffset, 0xFFFFFFFF)));
  t[trailer::Reserved29] = 0x42;
  PutBigEndian(t + trailer::CommandTimeout, 2, static_cast<uint32_t>(Number("timeout", o.timeout, 0xFFFF)));
  t[trailer::PresetSilent] = o.presetSilent;
  t[trailer::PresetExitCodeLog] = o.presetLog;
  t[trailer::PresetHidden] = o.presetHidden;

  const auto problems = ValidatePackage(PackageView{record.data()});
  if (!problems.empty()) {
    std::string all;
    for (const auto& p : problems) all += "\n  " + p;
    Fail("the package would be malformed:" + all);
  }
  if (FindMarkers(record).size() != 1)
    Fail("--image: the image contains the package marker bytes; an executable could not hold it");
  SealPackage(record.data());
  if (!WriteFile(o.output, record, error)) Fail(error);
}

}  // namespace

void RegisterCreate(CLI::App& app) {
  auto o = std::make_shared<CreateOptions>();
  auto* sub = app.add_subcommand("create", "Write a package file (marker, 2 MiB slot, trailer, integrity field)");
  sub->add_option("--image", o->image, "Firmware image (plain or compressed), at most 2 MiB")->required();
  sub->add_option("--model", o->model, "Drive model code, up to 7 characters")->required();
  sub->add_option("--version", o->version, "Firmware version, 4 characters (X.YY)")->required();
  sub->add_option("--flash-options", o->flashOptions, "FlashOptions byte (default 0)");
  sub->add_option("--start-offset", o->startOffset, "StartOffset, 16-bit (default 0)");
  sub->add_option("--total-length", o->totalLength, "TotalLength (default: the image's size)");
  sub->add_option("--block-size", o->blockSize, "BlockSize, 16-bit (default 0x8000)");
  sub->add_option("--identity-offset", o->identityOffset, "IdentityBlockOffset (default 0xA000)");
  sub->add_option("--timeout", o->timeout, "CommandTimeout in seconds (default 90)");
  sub->add_flag("--preset-silent", o->presetSilent, "Start silent, as /s does");
  sub->add_flag("--preset-log", o->presetLog, "Write the exit-code log");
  sub->add_flag("--preset-hidden", o->presetHidden, "Start with the window hidden");
  sub->add_option("-o,--output", o->output, "Package file to write")->required();
  sub->callback([o] { RunCreate(*o); });
}

}  // namespace trevlomax::pack
