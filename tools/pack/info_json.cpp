// `info --json`: the same report as the text, as one JSON object.
#include <nlohmann/json.hpp>
#include <ostream>

#include "info_render.h"
#include "package/package_integrity.h"

namespace trevlomax::pack {

namespace {

using nlohmann::json;

// Role, command, count and length are always present; control and parameter only when
// non-negative, the two offsets only for steps with a source, and condition only when non-empty,
// matching PlanStepText.
json StepJson(const PlanStep& s) {
  json j{{"role", s.role}, {"command", s.command}, {"count", s.count}, {"length", s.length}};
  if (s.control >= 0) j["control"] = s.control;
  if (s.parameter >= 0) j["parameter"] = s.parameter;
  if (s.hasSource) {
    j["sourceOffset"] = s.sourceOffset;
    j["deviceOffset"] = s.deviceOffset;
  }
  if (!s.condition.empty()) j["condition"] = s.condition;
  return j;
}

// Blocks, passes and remainderNotSent are written even when zero, whereas the text form leaves out
// a zero pass count and a zero remainder.
json PlanJson(const CommandPlan& plan) {
  json steps = json::array();
  for (const PlanStep& s : plan.steps) steps.push_back(StepJson(s));
  return {{"source", plan.fromDecodedMember ? "decoded member" : "image slot"},
          {"steps", steps},
          {"blocks", plan.dataBlocks},
          {"blockSize", plan.dataBlockSize},
          {"passes", plan.passes},
          {"remainderNotSent", plan.remainderNotSent}};
}

json FamilyJson(const PackageReport& r) {
  const FamilyProtocol* f = r.plan.protocol;
  // A report without a protocol gives "family": null, so the key is present in every report.
  if (!f) return nullptr;
  json j{{"letter", std::string(1, f->letter)},
         {"protocol", FamilyProtocolText(*f)},
         {"versionDigits", r.traits && r.traits->threeDigitVersion ? 3 : 2},
         {"bootState", BootStateText(r)},
         {"loader", LoaderText(r)},
         {"decodesMembers", f->sendsDecodedMember}};
  // The checksum length is emitted only for families that send a decoded member; for the others
  // the key is absent.
  if (f->sendsDecodedMember) j["checksumLength"] = f->checksumLength;
  return j;
}

json MembersJson(const std::vector<MemberReport>& members, bool withSent) {
  json list = json::array();
  for (const MemberReport& m : members) {
    const uint8_t* c = m.entry.code;
    json checks = json::array();
    for (const auto& [L, passes] : m.checksums) checks.push_back({{"length", L}, {"passes", passes}});
    json j{{"offset", m.entry.offset},
           {"code", {c[0], c[2], c[4]}},
           {"complementsValid", m.entry.complementsValid},
           {"version", m.entry.version},
           {"codedSize", m.entry.compressedSize},
           {"decodedSize", m.entry.decodedSize},
           {"decodes", m.decodes},
           {"checksums", checks}};
    // The caller asks for bytesSent only when the plan sends decoded members, since otherwise no
    // member bytes are sent.
    if (withSent) j["bytesSent"] = m.bytesSent;
    list.push_back(j);
  }
  return list;
}

json FindingsJson(const std::vector<Finding>& findings) {
  json list = json::array();
  for (const Finding& f : findings)
    list.push_back({{"level", f.problem ? "problem" : "warning"}, {"what", f.what}, {"fix", f.fix}});
  return list;
}

void Summary(json& j, const std::vector<Finding>& findings) {
  int problems = 0;
  // Each true flag adds one; with 5 findings of which 2 are problems, problems is 2 and warnings
  // is 3.
  for (const Finding& f : findings) problems += f.problem;
  j["findings"] = FindingsJson(findings);
  j["problems"] = problems;
  j["warnings"] = static_cast<int>(findings.size()) - problems;
}

}  // namespace

void PrintPackageJson(const PackageReport& r, const uint8_t* record, std::ostream& out) {
  // The three preset values are raw trailer bytes read straight from the record, not taken from
  // the report.
  const uint8_t* t = PackageView{record}.Trailer();
  const TransferParameters& p = r.params;
  json j{{"modelCode", r.model},
         {"firmwareVersion", r.version},
         {"family", FamilyJson(r)},
         {"flashOptions", r.flashOptions},
         {"startOffset", p.StartOffset},
         {"totalLength", p.TotalLength},
         {"blockSize", p.BlockSize},
         {"identityBlockOffset", p.IdentityBlockOffset},
         {"commandTimeout", p.CommandTimeout},
         {"presetSilent", t[trailer::PresetSilent]},
         {"presetExitCodeLog", t[trailer::PresetExitCodeLog]},
         {"presetHidden", t[trailer::PresetHidden]},
         {"packageMode", r.compressed ? 3 : 1},
         {"integrity", IntegrityText(r.integrity)}};
  // The plan key is left out entirely when the family has no protocol.
  if (r.plan.protocol) j["plan"] = PlanJson(r.plan);
  if (r.compressed) {
    // Members of a compressed package carry bytesSent only when the plan sends decoded members.
    j["members"] = MembersJson(r.members, r.plan.fromDecodedMember);
    j["searchEnd"] = r.searchEnd;
    j["paddingBytes"] = r.paddingBytes;
  } else if (r.identityCodeInSlot) {
    j["compatCode"] = {{"bytes", CodeText(r.identityCode)}, {"valid", r.identityCodeValid}};
  }
  // Summary comes last, adding the findings list and the problem and warning counts.
  Summary(j, r.findings);
  // Texts come from the file as bytes: any that are not UTF-8 are shown replaced, not refused.
  out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// Reports a member list with no package around it, so the mode is fixed at 3 and members never
// carry bytesSent.
void PrintMembersJson(const std::vector<MemberReport>& members, uint32_t searchEnd, uint32_t paddingBytes,
                      const std::vector<Finding>& findings, std::ostream& out) {
  json j{{"packageMode", 3}, {"members", MembersJson(members, false)}, {"searchEnd", searchEnd},
         {"paddingBytes", paddingBytes}};
  Summary(j, findings);
  // Texts come from the file as bytes: any that are not UTF-8 are shown replaced, not refused.
  out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace trevlomax::pack
