/*
 * Registers a "sample-image" subcommand that writes a synthetic image built by MakeSampleImage
 * from a recipe. The CLI fills a shared SampleOptions, and its callback runs RunSampleImage. That
 * function layers values in order: the recipe's defaults, then the model family's defaults, then
 * any explicit option. It then checks the bounds before writing, so an explicit --size or
 * --checksum-length always overrides what --model chose.
 */
#include <algorithm>

#include "commands.h"
#include "core/bytes.h"
#include "member_image.h"
#include "pack_file.h"
#include "package/member_decoder.h"
#include "package_report.h"
#include "models/model_table.h"

namespace trevlomax::pack {

namespace {

// The optional fields tell "not given" apart from zero, so only given values override the recipe.
struct SampleOptions {
  std::string output, model, code;
  std::optional<uint32_t> size, checksumLength, identityOffset;
  uint32_t seed = SampleImageRecipe{}.seed;
};

// An image the model's family takes as it is: as long as the family's passes reach (0x1F0000 for
// the block families, as the default package), with the check word at the length the family
// verifies after decoding (any length that fits, for a family that never decodes).
void ApplyModelDefaults(const std::string& model, SampleImageRecipe& recipe) {
  const FamilyProtocol* family = ProtocolOf(model);
  if (!family) UsageFail("--model \"" + model + "\" is in no model family; give one of " + KnownModels());
  uint32_t reach = 0;
  // Reach is the furthest byte any write pass covers. A pass whose source is kFromStartOffset
  // counts from 0, so a base of 0x10000 with 4 blocks reaches 0x10000 + 4 * kWritePassBlockSize.
  for (const WritePassRow& pass : family->passes)
    reach = std::max(reach, (pass.sourceBase == kFromStartOffset ? 0 : pass.sourceBase) +
                                pass.blockCount * kWritePassBlockSize);
  // A family whose passes reach nothing keeps the recipe's default size.
  recipe.size = reach ? reach : SampleImageRecipe{}.size;
  // For a family that never decodes, the default length is only clamped so that it fits the new
  // size.
  recipe.checksumLength = family->sendsDecodedMember ? family->checksumLength : std::min(recipe.size, recipe.checksumLength);
}

void RunSampleImage(const SampleOptions& o) {
  SampleImageRecipe recipe;
  recipe.seed = o.seed;
  if (!o.model.empty()) ApplyModelDefaults(o.model, recipe);
  if (o.size) recipe.size = *o.size;
  if (o.checksumLength) recipe.checksumLength = *o.checksumLength;
  if (o.identityOffset) recipe.identityOffset = *o.identityOffset;
  if (!o.code.empty()) {
    const auto code = ParseCode(o.code);
    if (!code) UsageFail("--code: expected three bytes C0,C1,C2");
    std::copy(code->begin(), code->end(), recipe.code);
  }
  // Widening to 64 bits keeps offset + 1024 from wrapping when the offset is near the uint32
  // limit.
  if (recipe.size > kSlotSize || uint64_t{recipe.identityOffset} + 1024 > recipe.size)
    UsageFail("--size: must hold the identity block (--identity-offset + 1024) and be at most 2 MiB");
  if (recipe.checksumLength < 6 || recipe.checksumLength > recipe.size)
    UsageFail("--checksum-length: must be from 6 to the image's size");
  std::string error;
  if (!WriteFile(o.output, MakeSampleImage(recipe), error)) Fail(error);
}

}  // namespace

void RegisterSampleImage(CLI::App& app) {
  // Shared ownership keeps the options alive for the callback, which captures the pointer by
  // value.
  auto o = std::make_shared<SampleOptions>();
  auto* sub = app.add_subcommand("sample-image",
                                 "Write a deterministic synthetic image (the default build's, or one for --model)");
  sub->add_option("-o,--output", o->output, "Image file to write")->required();
  sub->add_option("--model", o->model,
                  "Drive model: size and checksum length its family takes (default: the default build's MXA-512)");
  sub->add_option("--size", o->size, "Image size (default 0x1F0000, or what --model's family sends)");
  sub->add_option("--seed", o->seed, "Generator seed");
  sub->add_option("--code", o->code, "Three code bytes C0,C1,C2 (default 0x4D,0x58,0x12)");
  sub->add_option("--checksum-length", o->checksumLength,
                  "L of the check word (default 0x170000, or the length --model's family checks)");
  sub->add_option("--identity-offset", o->identityOffset, "Where the identity block lies (default 0xA000)");
  sub->callback([o] { RunSampleImage(*o); });
}

}  // namespace trevlomax::pack
