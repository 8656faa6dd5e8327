#include <algorithm>
#include <cctype>
#include <iostream>

#include "commands.h"
#include "member_image.h"
#include "package/member_decoder.h"
#include "pack_file.h"

namespace trevlomax::pack {

namespace {

Variant ParseVariant(const std::string& spec) {
  // C0,C1,C2:VV:FILE (the file name may itself contain ':').
  const size_t first = spec.find(':');
  const size_t second = first == std::string::npos ? first : spec.find(':', first + 1);
  if (second == std::string::npos) Fail("--variant '" + spec + "': expected C0,C1,C2:VV:FILE");
  Variant v;
  const auto code = ParseCode(spec.substr(0, first));
  if (!code) Fail("--variant '" + spec + "': the code must be three bytes C0,C1,C2 (decimal or 0x-hex)");
  std::copy(code->begin(), code->end(), v.code);
  const std::string version = spec.substr(first + 1, second - first - 1);
  if (version.size() != 2 || !std::isdigit(static_cast<unsigned char>(version[0])) ||
      !std::isdigit(static_cast<unsigned char>(version[1])))
    Fail("--variant '" + spec + "': the version must be two digits, such as 03");
  v.digits[0] = version[0];
  v.digits[1] = version[1];
  std::string error;
  auto image = ReadFile(spec.substr(second + 1), kDecodedImageSize, error);
  if (!image) Fail(error);
  v.image = std::move(*image);
  return v;
}

}  // namespace

void RegisterCompress(CLI::App& app) {
  auto specs = std::make_shared<std::vector<std::string>>();
  auto output = std::make_shared<std::string>();
  auto* sub = app.add_subcommand("compress", "Write a compressed image: one -lh4- member per variant");
  sub->add_option("--variant", *specs, "C0,C1,C2:VV:FILE - code bytes, two version digits, plain image")
      ->required();
  sub->add_option("-o,--output", *output, "Compressed image to write")->required();
  sub->callback([specs, output] {
    std::vector<Variant> variants;
    for (const auto& s : *specs) variants.push_back(ParseVariant(s));
    std::string error;
    const auto image = BuildCompressedImage(variants, error);
    if (image.empty()) Fail(error);
    if (!WriteFile(*output, image, error)) Fail(error);
    size_t plain = 0;
    for (const auto& v : variants) plain += v.image.size();
    std::cout << variants.size() << " member(s), " << plain << " bytes coded into " << image.size() << " bytes\n";
  });
}

}  // namespace trevlomax::pack
