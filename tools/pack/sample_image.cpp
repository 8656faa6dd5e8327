#include "commands.h"
#include "core/bytes.h"
#include "pack_file.h"

namespace trevlomax::pack {

void RegisterSampleImage(CLI::App& app) {
  auto output = std::make_shared<std::string>();
  auto spec = std::make_shared<SampleImageSpec>();
  auto code = std::make_shared<std::string>();
  auto* sub = app.add_subcommand("sample-image",
                                 "Write the deterministic synthetic image of the default build");
  sub->add_option("-o,--output", *output, "Image file to write")->required();
  sub->add_option("--size", spec->size, "Image size (default 0x1F0000)");
  sub->add_option("--seed", spec->seed, "Generator seed");
  sub->add_option("--code", *code, "Three code bytes C0,C1,C2 (default 0x4D,0x58,0x12)");
  sub->add_option("--checksum-length", spec->checksumLength, "L of the check word (default 0x170000)");
  sub->callback([output, spec, code] {
    if (!code->empty()) {
      size_t start = 0;
      for (int i = 0; i < 3; ++i) {
        const size_t comma = code->find(',', start);
        const std::string part = code->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto v = ParseNumber(part, 255);
        if (!v || (i < 2 && comma == std::string::npos) || (i == 2 && comma != std::string::npos))
          Fail("--code: expected three bytes C0,C1,C2");
        spec->code[i] = static_cast<uint8_t>(*v);
        start = comma + 1;
      }
    }
    if (spec->size < spec->identityOffset + 1024 || spec->size < spec->checksumLength || spec->size > 0x200000 ||
        spec->checksumLength < 6)
      Fail("--size: must hold the identity block and the checksum length, at most 2 MiB");
    std::string error;
    if (!WriteFile(*output, MakeSampleImage(*spec), error)) Fail(error);
  });
}

}  // namespace trevlomax::pack
