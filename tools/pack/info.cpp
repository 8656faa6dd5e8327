/*
 * Implements the info subcommand. It reads a file and describes the package record found in it.
 * When no record is found but the file fits the slot and starts with the compressed signature, it
 * describes the file as a bare compressed image instead. Either report is printed as text or JSON.
 * The exit status is 1 when any finding is a problem, and it is raised only after the report is
 * printed.
 */
#include <iostream>

#include "commands.h"
#include "info_render.h"
#include "pack_file.h"
#include "package/member_decoder.h"
#include "package/package_integrity.h"

namespace trevlomax::pack {

namespace {

// A bare compressed image (no trailer, so no family): its members, checked at every family's length.
int DescribeBareImage(std::vector<uint8_t> data, bool json) {
  const uint32_t size = static_cast<uint32_t>(data.size());
  // The data is padded to the full slot for the member walk, while the real size still limits the
  // analysis.
  data.resize(kSlotSize, 0);
  uint32_t padding = 0;
  const auto members = AnalyseMembers(data.data(), size, MemberChecksumLengths(), &padding);
  std::vector<Finding> findings;
  CheckMemberLayout(members, findings);
  // A member that fails to decode is a problem, so it makes the exit status 1.
  for (size_t i = 0; i < members.size(); ++i)
    if (!members[i].decodes)
      findings.push_back({true, "member #" + std::to_string(i + 1) + " does not decode",
                          "compress the variant again with trevlomax-pack compress"});
  if (json) {
    PrintMembersJson(members, size, padding, findings, std::cout);
  } else {
    PrintMembers(members, nullptr, size, padding, std::cout);
    PrintFindings(findings, std::cout);
  }
  for (const Finding& f : findings)
    if (f.problem) return 1;
  return 0;
}

int DescribeRecord(const uint8_t* record, bool json) {
  PackageReport report = AnalysePackage(record);
  const std::string damage = IntegrityProblem(report.integrity);
  // Integrity damage is added as a problem finding, so it appears in the report and sets the exit
  // status.
  if (!damage.empty()) report.findings.push_back({true, damage, "rebuild the package with trevlomax-pack create"});
  if (json) {
    PrintPackageJson(report, record, std::cout);
  } else {
    PrintPackage(report, record, std::cout);
    PrintFindings(report.findings, std::cout);
  }
  return report.Problems() ? 1 : 0;
}

}  // namespace

void RegisterInfo(CLI::App& app) {
  auto path = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  auto* sub = app.add_subcommand(
      "info", "Describe what the tool will send for a package file, an executable's package or a compressed image");
  sub->add_option("PACKAGE", *path, "Package file, trevlomax executable or compressed image")->required();
  sub->add_flag("--json", *json, "The same report as one JSON object");
  sub->callback([path, json] {
    std::string error;
    auto data = ReadFile(*path, kMaxPackageOrExecutable, error);
    if (!data) Fail(error);
    auto at = LocateRecord(*data, error);
    int status = 0;
    // A failure to find a record is fatal only when the file cannot be a bare compressed image.
    if (!at && data->size() <= kSlotSize && StartsWithCompressedSignature(*data))
      status = DescribeBareImage(std::move(*data), *json);
    else if (!at)
      Fail(*path + ": " + error);
    else
      status = DescribeRecord(data->data() + *at, *json);
    // The status is thrown only after the full report has been printed, so the caller sees the
    // findings and still gets status 1.
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

}  // namespace trevlomax::pack
