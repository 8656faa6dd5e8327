#pragma once
// The pieces of `info` that the text and the JSON form share.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "package_report.h"

namespace trevlomax::pack {

std::string FamilyProtocolText(const FamilyProtocol& family);
std::string VersionDigitsText(const PackageReport& r);
std::string BootStateText(const PackageReport& r);
std::string LoaderText(const PackageReport& r);
std::string PlanStepText(const PlanStep& step);
// "decodes; checksum L=0x1A0000 zero (passes); family A sends 2031616 of 2031616 bytes"
std::string MemberCheckText(const MemberReport& m, const CommandPlan* plan);
std::string CodeText(const uint8_t* code);  // "11 EE 22 DD 33 CC"
std::string IntegrityText(const IntegrityCheck& integrity);

void PrintPackage(const PackageReport& r, const uint8_t* record, std::ostream& out);
void PrintMembers(const std::vector<MemberReport>& members, const CommandPlan* plan, uint32_t searchEnd,
                  uint32_t paddingBytes, std::ostream& out);
void PrintFindings(const std::vector<Finding>& findings, std::ostream& out);
void PrintPackageJson(const PackageReport& r, const uint8_t* record, std::ostream& out);
void PrintMembersJson(const std::vector<MemberReport>& members, uint32_t searchEnd, uint32_t paddingBytes,
                      const std::vector<Finding>& findings, std::ostream& out);

}  // namespace trevlomax::pack
