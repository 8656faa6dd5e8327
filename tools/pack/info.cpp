#include <cstdio>
#include <iostream>

#include "commands.h"
#include "pack_file.h"
#include "package/package.h"

namespace trevlomax::pack {

namespace {

std::string Hex(uint64_t v, int width = 0) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", width, static_cast<unsigned long long>(v));
  return buf;
}

std::string CodeText(const uint8_t* c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X %02X %02X", c[0], c[1], c[2], c[3], c[4], c[5]);
  return buf;
}

}  // namespace

int DescribePackage(const uint8_t* record, std::ostream& out) {
  const PackageView pkg{record};
  const uint8_t* t = pkg.Trailer();
  TransferParameters p;
  ConvertTransferParameters(pkg, p);
  const bool compressed = HasCompressedSignature(pkg.ImageSlot());
  const std::string model = pkg.ModelCode();
  const ModelFamily family = FamilyOf(model);

  out << "ModelCode:           \"" << model << "\"\n";
  out << "FirmwareVersion:     \"" << pkg.FirmwareVersion() << "\"\n";
  out << "Model family:        " << (family == ModelFamily::None ? std::string("none (not supported)")
                                                                  : std::string(1, FamilyLetter(family)))
      << "\n";
  out << "FlashOptions:        " << Hex(t[trailer::FlashOptions], 2) << "\n";
  out << "StartOffset:         " << Hex(p.StartOffset) << " (" << p.StartOffset << ")\n";
  out << "TotalLength:         " << Hex(p.TotalLength) << " (" << p.TotalLength << ")\n";
  out << "BlockSize:           " << Hex(p.BlockSize) << " (" << p.BlockSize << ")\n";
  out << "IdentityBlockOffset: " << Hex(p.IdentityBlockOffset) << " (" << p.IdentityBlockOffset << ")\n";
  out << "CommandTimeout:      " << p.CommandTimeout << " s\n";
  out << "PresetSilent:        " << int(t[trailer::PresetSilent]) << "\n";
  out << "PresetExitCodeLog:   " << int(t[trailer::PresetExitCodeLog]) << "\n";
  out << "PresetHidden:        " << int(t[trailer::PresetHidden]) << "\n";
  out << "Reserved bytes:      k0=" << Hex(t[0], 2) << " k2..3=" << Hex(t[2], 2) << " " << Hex(t[3], 2)
      << " k29=" << Hex(t[29], 2) << " k35..37=" << Hex(t[35], 2) << " " << Hex(t[36], 2) << " "
      << Hex(t[37], 2) << "\n";
  out << "PackageMode:         " << (compressed ? "3 (compressed)" : "1 (plain)") << "\n";
  if (p.BlockSize != 0)
    out << "Blocks sent:         " << p.TotalLength / p.BlockSize << " of " << Hex(p.BlockSize)
        << (p.TotalLength % p.BlockSize ? " (remainder " + std::to_string(p.TotalLength % p.BlockSize) +
                                              " bytes not sent)"
                                        : std::string())
        << "\n";

  auto problems = ValidatePackage(pkg);
  if (uint64_t{p.IdentityBlockOffset} + 1024 <= kSlotSize) {
    const uint8_t* code = pkg.ImageSlot() + p.IdentityBlockOffset + kCompatCodeInIdentityBlock;
    const bool valid = IsValidCompatCode(code);
    out << "CompatCode:          " << CodeText(code) << (valid ? " (valid)" : " (not valid)") << "\n";
  }
  for (uint32_t L : {0x170000u, 0x1A0000u})
    out << "Checksum L=" << Hex(L) << ":   " << (ChecksumIsZero(pkg.ImageSlot(), L) ? "zero (passes)" : "not zero")
        << "\n";
  if (family == ModelFamily::None) out << "Note: the model is in no family; the update would refuse it\n";
  if (problems.empty()) {
    out << "Problems:            none\n";
  } else {
    for (const auto& pr : problems) out << "Problem:             " << pr << "\n";
  }
  return static_cast<int>(problems.size());
}

void RegisterInfo(CLI::App& app) {
  auto path = std::make_shared<std::string>();
  auto* sub = app.add_subcommand("info", "Describe a package file or the package an executable carries");
  sub->add_option("PACKAGE", *path, "Package file or trevlomax executable")->required();
  sub->callback([path] {
    std::string error;
    auto data = ReadFile(*path, error);
    if (!data) Fail(error);
    auto at = LocateRecord(*data, error);
    if (!at) Fail(*path + ": " + error);
    if (DescribePackage(data->data() + *at, std::cout) != 0) throw CLI::RuntimeError(1);
  });
}

}  // namespace trevlomax::pack
