/*
 * Implements the compress subcommand. Each --variant recipe is parsed into three code bytes, two
 * version digits and a plain image. With --model, every variant is checked against the checksum
 * its family verifies after decoding. The variants are then coded into one compressed image and
 * written. All recipes are parsed before any check, so a bad recipe stops the run before anything
 * is written. The check collects every problem first, and --force turns a failure into a warning.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "hex_text.h"
#include "member_image.h"
#include "package/member_decoder.h"
#include "pack_file.h"
#include "package_report.h"
#include "core/bytes.h"

namespace trevlomax::pack {

namespace {

// The split uses only the first two colons, so "1,2,3:03:dir:img.bin" gives code "1,2,3", version
// "03" and file "dir:img.bin".
Variant ParseVariant(const std::string& recipe) {
  // C0,C1,C2:VV:FILE (the file name may itself contain ':').
  const size_t first = recipe.find(':');
  // The second search runs only when a first colon exists; otherwise both positions stay npos.
  const size_t second = first == std::string::npos ? first : recipe.find(':', first + 1);
  // This one test covers both a missing first colon and a missing second colon.
  if (second == std::string::npos) UsageFail("--variant '" + recipe + "': expected C0,C1,C2:VV:FILE");
  Variant v;
  const auto code = ParseCode(recipe.substr(0, first));
  if (!code) UsageFail("--variant '" + recipe + "': the code must be three bytes C0,C1,C2 (decimal or 0x-hex)");
  std::copy(code->begin(), code->end(), v.code);
  const std::string version = recipe.substr(first + 1, second - first - 1);
  if (version.size() != 2 || !std::isdigit(static_cast<unsigned char>(version[0])) ||
      !std::isdigit(static_cast<unsigned char>(version[1])))
    UsageFail("--variant '" + recipe + "': the version must be two digits, such as 03");
  // The digits are stored as characters, not as numeric values.
  v.digits[0] = version[0];
  v.digits[1] = version[1];
  std::string error;
  // ReadFile is capped at kDecodedImageSize, so a plain image larger than a decoded image is
  // refused here.
  auto image = ReadFile(recipe.substr(second + 1), kDecodedImageSize, error);
  if (!image) Fail(error);
  v.image = std::move(*image);
  return v;
}

// With --model: every variant must pass the checksum that model's family verifies after decoding,
// or the drive stops with "Checksum error!".
void CheckVariants(const std::string& model, const std::vector<Variant>& variants, bool force) {
  const FamilyProtocol* family = ProtocolOf(model);
  if (!family) UsageFail("--model \"" + model + "\" is in no model family; give one of " + KnownModels());
  std::string problems;
  // A family that never decodes is reported once, and the loop below then checks no variants.
  if (!family->sendsDecodedMember)
    problems += std::string("\n  family ") + family->letter +
                " never decodes: the drive would receive the compressed bytes as stored\n    to fix: create its "
                "package from the plain image";
  for (size_t i = 0; family->sendsDecodedMember && i < variants.size(); ++i) {
    const Variant& v = variants[i];
    const uint32_t L = family->checksumLength;
    std::vector<uint8_t> decoded = v.image;
    // A short image is zero-padded up to L, because decoding yields zeros there. A longer image is
    // summed only over its first L bytes.
    decoded.resize(std::max<size_t>(decoded.size(), L), 0);  // the decoded image beyond a short member is 0
    // The family's check passes only when the word sum over L bytes is zero.
    if (WordSum(decoded.data(), L) != 0)
      problems += "\n  variant " + std::to_string(i + 1) + ": the checksum over " + Hex(L) +
                  " bytes is not zero: family " + family->letter + " stops with \"Checksum error!\"\n    to fix: "
                  "make its check word at " + Hex(L - 6) + " (sample-image --model " + model + " does)";
  }
  if (problems.empty()) return;
  // Without --force, the collected problems end the run with status 1 before any file is written.
  if (!force) Fail("these variants cannot work for " + model + ":" + problems + "\n(--force writes them anyway)");
  std::cerr << "trevlomax-pack: writing them although they cannot work (--force):" << problems << "\n";
}

}  // namespace

void RegisterCompress(CLI::App& app) {
  // Options live in shared_ptrs so the callback lambda keeps them alive after RegisterCompress
  // returns.
  auto recipes = std::make_shared<std::vector<std::string>>();
  auto output = std::make_shared<std::string>();
  auto model = std::make_shared<std::string>();
  auto force = std::make_shared<bool>(false);
  auto* sub = app.add_subcommand("compress", "Write a compressed image: one -lh4- member per variant");
  sub->add_option("--variant", *recipes, "C0,C1,C2:VV:FILE - code bytes, two version digits, plain image")
      ->required();
  sub->add_option("--model", *model, "Drive model the image is for: each variant must pass its family's checksum");
  sub->add_flag("--force", *force, "Write the image even when a variant cannot work for --model");
  sub->add_option("-o,--output", *output, "Compressed image to write")->required();
  sub->callback([recipes, output, model, force] {
    std::vector<Variant> variants;
    for (const auto& s : *recipes) variants.push_back(ParseVariant(s));
    if (!model->empty()) CheckVariants(*model, variants, *force);
    std::string error;
    const auto image = BuildCompressedImage(variants, error);
    // An empty result is how BuildCompressedImage signals failure, with the reason in error.
    if (image.empty()) Fail(error);
    if (!WriteFile(*output, image, error)) Fail(error);
    size_t plain = 0;
    // Sums the plain sizes of all variants to compare with the coded size in the summary line.
    for (const auto& v : variants) plain += v.image.size();
    std::cout << variants.size() << " member(s), " << plain << " bytes coded into " << image.size() << " bytes\n";
  });
}

}  // namespace trevlomax::pack
