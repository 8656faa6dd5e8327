#include <cstdio>
#include <iostream>

#include "commands.h"
#include "core/bytes.h"
#include "member_image.h"
#include "pack_file.h"
#include "package/member_decoder.h"
#include "package/package.h"
#include "package/package_integrity.h"
#include "update/families/family_protocol.h"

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

int DescribeMembers(const uint8_t* slot, uint32_t totalLength, std::ostream& out) {
  const auto members = ListMembers(slot, totalLength, kMaxMembers + 1);
  int problems = 0;
  out << "Members:             " << (members.size() > kMaxMembers ? "more than 256" : std::to_string(members.size()))
      << " (searched up to " << Hex(totalLength) << ")\n";
  for (size_t i = 0; i < members.size() && i < kMaxMembers; ++i) {
    const MemberEntry& m = members[i];
    char line[200];
    std::snprintf(line, sizeof line,
                  "  #%-3zu at 0x%06X: code %02X,%02X,%02X (%s), version %u, decoded %u, compressed %u bytes\n",
                  i + 1, m.offset, m.code[0], m.code[2], m.code[4],
                  m.complementsValid ? "complements valid" : "complements NOT valid", m.version, m.decodedSize,
                  m.compressedSize);
    out << line;
    std::vector<std::string> issues;
    if (m.decodedSize > kDecodedImageSize) issues.push_back("DecodedSize exceeds the 2 MiB decoded image");
    if (uint64_t{m.offset} + kMemberHeaderSize + m.compressedSize > kSlotSize)
      issues.push_back("coded data runs past the image slot");
    for (size_t j = 0; j < i; ++j)
      if (members[j].code[0] == m.code[0] && members[j].code[2] == m.code[2] && members[j].code[4] == m.code[4]) {
        issues.push_back("same code as member #" + std::to_string(j + 1) + ": never chosen");
        break;
      }
    for (const auto& issue : issues) out << "Problem:             member #" << i + 1 << ": " << issue << "\n";
    problems += static_cast<int>(issues.size());
  }
  if (members.size() > kMaxMembers) {
    out << "Problem:             more than 256 member headers before TotalLength\n";
    ++problems;
  }
  return problems;
}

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
  const IntegrityCheck integrity = CheckPackageIntegrity(record);
  if (integrity.status == IntegrityCheck::Status::Missing) {
    out << "Integrity CRC-32:    none\n";
  } else {
    char line[96];
    std::snprintf(line, sizeof line, "Integrity CRC-32:    %08x stored, %08x computed (%s)\n", integrity.stored,
                  integrity.computed, integrity.status == IntegrityCheck::Status::Intact ? "intact" : "DAMAGED");
    out << line;
  }
  if (integrity.status != IntegrityCheck::Status::Intact) problems.push_back(IntegrityProblem(integrity));
  int memberProblems = 0;
  if (compressed) memberProblems = DescribeMembers(pkg.ImageSlot(), p.TotalLength, out);
  if (uint64_t{p.IdentityBlockOffset} + 1024 <= kSlotSize) {
    const uint8_t* code = pkg.ImageSlot() + p.IdentityBlockOffset + kCompatCodeInIdentityBlock;
    const bool valid = IsValidCompatCode(code);
    out << "CompatCode:          " << CodeText(code) << (valid ? " (valid)" : " (not valid)") << "\n";
  }
  for (const uint32_t L : MemberChecksumLengths())
    out << "Checksum L=" << Hex(L) << ":   " << (WordSum(pkg.ImageSlot(), L) == 0 ? "zero (passes)" : "not zero")
        << "\n";
  if (family == ModelFamily::None) out << "Note: the model is in no family; the update would refuse it\n";
  if (problems.empty()) {
    out << "Problems:            none\n";
  } else {
    for (const auto& pr : problems) out << "Problem:             " << pr << "\n";
  }
  return static_cast<int>(problems.size()) + memberProblems;
}

void RegisterInfo(CLI::App& app) {
  auto path = std::make_shared<std::string>();
  auto* sub = app.add_subcommand(
      "info", "Describe a package file, the package an executable carries, or a compressed image");
  sub->add_option("PACKAGE", *path, "Package file, trevlomax executable or compressed image")->required();
  sub->callback([path] {
    std::string error;
    auto data = ReadFile(*path, kMaxPackageOrExecutable, error);
    if (!data) Fail(error);
    auto at = LocateRecord(*data, error);
    if (!at && data->size() <= kSlotSize && data->size() >= sizeof CompressedSignature &&
        HasCompressedSignature(data->data())) {
      const uint32_t size = static_cast<uint32_t>(data->size());
      data->resize(kSlotSize, 0);
      if (DescribeMembers(data->data(), size, std::cout) != 0) throw CLI::RuntimeError(1);
      return;
    }
    if (!at) Fail(*path + ": " + error);
    if (DescribePackage(data->data() + *at, std::cout) != 0) throw CLI::RuntimeError(1);
  });
}

}  // namespace trevlomax::pack
