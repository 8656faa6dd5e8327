// `info` as text: the trailer, the family and what it implies, the command plan, the members of a
// compressed image, and the findings with their fixes.
#include <cstdio>
#include <ostream>

#include "info_render.h"
#include "hex_text.h"

namespace trevlomax::pack {

namespace {

// Pads label and colon to 21 characters so values start in one column, and a longer label still
// gets one space: "Loader:" gets 14 spaces, "IdentityBlockOffset:" (20 characters) gets one.
std::string Line(const char* label, const std::string& value) {
  std::string l = std::string(label) + ":";
  l.resize(std::max<size_t>(l.size() + 1, 21), ' ');
  return l + value + "\n";
}

void FamilyLines(const PackageReport& r, std::ostream& out) {
  const FamilyProtocol* f = r.plan.protocol;
  // Without a protocol only this one line is printed, and the version, boot, loader and member
  // lines are skipped.
  if (!f) {
    out << Line("Model family", "none (not supported): the update stops with \"Not support this Model!\"");
    return;
  }
  out << Line("Model family", std::string(1, f->letter) + ": " + FamilyProtocolText(*f));
  out << Line("Version numbers", VersionDigitsText(r));
  out << Line("Boot state shows", BootStateText(r));
  out << Line("Loader", LoaderText(r));
  // Shown only for compressed packages whose family sends a decoded member; a family reading page
  // 7 alone is named so, any other source reads "INQUIRY or page 7".
  if (f->sendsDecodedMember && r.compressed)
    out << Line("Decoded member", "chosen by the drive's code from " +
                                      std::string(f->codeSource == MemberCodeSource::Page7 ? "vendor page 7"
                                                                                           : "INQUIRY or page 7") +
                                      ", checksum over " + Hex(f->checksumLength) + " bytes");
}

void TrailerLines(const PackageReport& r, const uint8_t* t, std::ostream& out) {
  const TransferParameters& p = r.params;
  out << Line("FlashOptions", Hex(r.flashOptions, 2));
  out << Line("StartOffset", Hex(p.StartOffset) + " (" + std::to_string(p.StartOffset) + ")");
  // The passes of families B to D set their own lengths; the package's bound only the member search.
  const bool passes = r.plan.passes != 0;
  // When the plan has passes, TotalLength is annotated by package mode and BlockSize as unused; a
  // plan without passes adds no note to either.
  out << Line("TotalLength", Hex(p.TotalLength) + " (" + std::to_string(p.TotalLength) + ")" +
                                 (passes ? (r.compressed ? " (ends the member search)" : " (not used by the passes)")
                                         : ""));
  out << Line("BlockSize", Hex(p.BlockSize) + " (" + std::to_string(p.BlockSize) + ")" +
                               (passes ? " (not used by the passes)" : ""));
  out << Line("IdentityBlockOffset", Hex(p.IdentityBlockOffset) + " (" + std::to_string(p.IdentityBlockOffset) + ")");
  out << Line("CommandTimeout", std::to_string(p.CommandTimeout) + " s");
  out << Line("PresetSilent", std::to_string(t[trailer::PresetSilent]));
  out << Line("PresetExitCodeLog", std::to_string(t[trailer::PresetExitCodeLog]));
  out << Line("PresetHidden", std::to_string(t[trailer::PresetHidden]));
  // Trailer bytes 0, 2, 3, 29, 35, 36 and 37 are printed raw, so the trailer must span at least 38
  // bytes.
  out << Line("Reserved bytes", "k0=" + Hex(t[0], 2) + " k2..3=" + Hex(t[2], 2) + " " + Hex(t[3], 2) +
                                    " k29=" + Hex(t[29], 2) + " k35..37=" + Hex(t[35], 2) + " " + Hex(t[36], 2) +
                                    " " + Hex(t[37], 2));
}

void PlanLines(const PackageReport& r, std::ostream& out) {
  const CommandPlan& plan = r.plan;
  // A family without a protocol has no plan, so the whole section is omitted.
  if (!plan.protocol) return;
  out << Line("Data source", plan.fromDecodedMember ? "the member decoded for the drive's code"
                                                    : "the image slot as stored");
  out << "Command plan:\n";
  for (const PlanStep& s : plan.steps) out << "  " << PlanStepText(s) << "\n";
  // The count is followed by the block size in hex, then the pass count only when nonzero and the
  // unsent remainder only when nonzero.
  std::string blocks = std::to_string(plan.dataBlocks) + " of " + Hex(plan.dataBlockSize);
  if (plan.passes) blocks += " in " + std::to_string(plan.passes) + (plan.passes == 1 ? " pass" : " passes");
  if (plan.remainderNotSent) blocks += " (remainder " + std::to_string(plan.remainderNotSent) + " bytes not sent)";
  out << Line("Blocks sent", blocks);
}

void PlainImageLines(const PackageReport& r, const uint8_t* slot, std::ostream& out) {
  // The code line appears only when the slot holds a code, marked valid or not valid.
  if (r.identityCodeInSlot)
    out << Line("CompatCode", CodeText(r.identityCode) + (r.identityCodeValid ? " (valid)" : " (not valid)"));
  // Each checksum length is tried over the plain slot, so the slot must hold at least the largest
  // of them; unlike members, a nonzero sum reads only "not zero".
  for (const uint32_t L : MemberChecksumLengths())
    out << "Checksum L=" << Hex(L) << ":   " << (WordSum(slot, L) == 0 ? "zero (passes)" : "not zero") << "\n";
}

}  // namespace

void PrintMembers(const std::vector<MemberReport>& members, const CommandPlan* plan, uint32_t searchEnd,
                  uint32_t paddingBytes, std::ostream& out) {
  // The header gives the member count and the offset the search ran to.
  out << Line("Members", std::to_string(members.size()) + " (searched up to " + Hex(searchEnd) + ")");
  for (size_t i = 0; i < members.size(); ++i) {
    const MemberReport& m = members[i];
    // The fixed buffer holds one member line; snprintf cuts a longer line short instead of
    // overrunning it.
    char line[200];
    std::snprintf(line, sizeof line,
                  "  #%-3zu at 0x%06X: code %02X,%02X,%02X (%s), version %u, decoded %u, compressed %u bytes\n", i + 1,
                  m.entry.offset, m.entry.code[0], m.entry.code[2], m.entry.code[4],
                  m.entry.complementsValid ? "complements valid" : "complements NOT valid", m.entry.version,
                  m.entry.decodedSize, m.entry.compressedSize);
    // The decode and checksum results go on a second line indented under the member.
    out << line << "        " << MemberCheckText(m, plan) << "\n";
  }
  // Padding is reported only when the search read some bytes past the last member.
  if (paddingBytes)
    out << Line("Search", "reads " + std::to_string(paddingBytes) +
                              " bytes of zero padding after the last member (no member there)");
}

void PrintFindings(const std::vector<Finding>& findings, std::ostream& out) {
  int problems = 0, warnings = 0;
  for (const Finding& f : findings) {
    (f.problem ? problems : warnings) += 1;
    out << Line(f.problem ? "Problem" : "Warning", f.what);
    // A finding with an empty fix gets no fix line.
    if (!f.fix.empty()) out << Line("  to fix", f.fix);
  }
  // Problems is always printed, as "none" when zero, while Warnings appears only when there is at
  // least one.
  out << Line("Problems", problems ? std::to_string(problems) : "none");
  if (warnings) out << Line("Warnings", std::to_string(warnings));
}

// Sections follow a fixed order: names, family, trailer, mode, plan, integrity, then members for
// compressed packages or slot lines for plain ones.
void PrintPackage(const PackageReport& r, const uint8_t* record, std::ostream& out) {
  const PackageView pkg{record};
  out << Line("ModelCode", "\"" + r.model + "\"");
  out << Line("FirmwareVersion", "\"" + r.version + "\"");
  FamilyLines(r, out);
  TrailerLines(r, pkg.Trailer(), out);
  out << Line("PackageMode", r.compressed ? "3 (compressed)" : "1 (plain)");
  PlanLines(r, out);
  out << Line("Integrity CRC-32", IntegrityText(r.integrity));
  // Compressed packages list their members against this report's own plan; plain ones show the
  // slot's code and checksums instead.
  if (r.compressed)
    PrintMembers(r.members, &r.plan, r.searchEnd, r.paddingBytes, out);
  else
    PlainImageLines(r, pkg.ImageSlot(), out);
}

}  // namespace trevlomax::pack
