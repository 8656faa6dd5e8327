/*
 * Turns fields of a PackageReport, its command plan and its members into the short phrases that
 * the text and the JSON form of `info` both print. Each function reads only its arguments and
 * returns a new string, with no shared state, so they can be called in any order. Where a report
 * has no traits, the wording falls back to two-digit versions, a "BOOT" revision and no loader.
 */
#include <cstdio>

#include "info_render.h"
#include "hex_text.h"
#include "package/package_integrity.h"

namespace trevlomax::pack {

std::string FamilyProtocolText(const FamilyProtocol& f) {
  switch (f.protocol) {
    case TransferProtocol::WriteBufferPasses:
      // The pass count picks singular or plural, so one pass reads "1 pass" and three read "3
      // passes".
      return "WRITE BUFFER mode 5, " + std::to_string(f.passes.size()) +
             (f.passes.size() == 1 ? " pass" : " passes") + " of " + Hex(kWritePassBlockSize) + "-byte blocks";
    case TransferProtocol::VendorBlocks: return "vendor block writes of BlockSize, then a vendor commit";
    // DownloadMicrocode leaves the switch and takes the return below, as does any value the switch
    // does not name.
    case TransferProtocol::DownloadMicrocode: break;
  }
  return "WRITE BUFFER download: mode 1 opens, mode 6 blocks of BlockSize, mode 7 activates";
}

std::string VersionDigitsText(const PackageReport& r) {
  if (r.traits && r.traits->threeDigitVersion)
    return "three digits (\"1.03\" is 103); the first character is not compared with the drive's";
  return "two digits (\"1.03\" is 3); the first character must equal the drive's";
}

std::string BootStateText(const PackageReport& r) {
  if (r.traits && r.traits->safeStateMarker) return "\"SAFE\" in the product id";
  return "revision \"BOOT\"";
}

std::string LoaderText(const PackageReport& r) {
  // A model without the loader trait reads "none" whatever FlashOptions holds; only for the others
  // does bit 1 (mask 0x02) choose between sent and not sent.
  if (!r.traits || !r.traits->takesLoader) return "none (the model takes none)";
  if (r.flashOptions & 0x02) return "sent first: BlockSize bytes from image offset 0 (FlashOptions bit 1 set)";
  return "not sent (FlashOptions bit 1 clear)";
}

std::string PlanStepText(const PlanStep& s) {
  std::string t = s.role + ": " + std::to_string(s.count) + " x " + s.command;
  // A zero length adds no byte count, and "each" is added only when the command repeats.
  if (s.length) t += ", " + Hex(s.length) + " bytes" + (s.count > 1 ? " each" : "");
  // Control and parameter are negative when the step has none, so only values of zero or more are
  // printed, as two hex digits.
  if (s.control >= 0) t += ", CONTROL " + Hex(static_cast<uint32_t>(s.control), 2);
  if (s.parameter >= 0) t += ", parameter " + Hex(static_cast<uint32_t>(s.parameter), 2) + " (FlashOptions)";
  if (s.hasSource) {
    // The span is widened to 64 bits before multiplying so count times length cannot wrap; 4 steps
    // of 0x8000 bytes from 0x10000 cover image bytes 0x10000 through 0x2FFFF, and a zero span
    // reads "(none)" instead of a range ending below its start.
    const uint64_t span = uint64_t{s.count} * s.length;
    t += ", image " + Hex(s.sourceOffset) + (span ? ".." + Hex(s.sourceOffset + span - 1) : std::string(" (none)"));
    t += " to device " + Hex(s.deviceOffset) + (s.count > 1 ? " + i x " + Hex(s.length) : std::string());
  }
  if (!s.condition.empty()) t += " (" + s.condition + ")";
  return t;
}

std::string MemberCheckText(const MemberReport& m, const CommandPlan* plan) {
  std::string t = m.decodes ? "decodes" : "does NOT decode";
  for (const auto& [L, passes] : m.checksums)
    t += "; checksum L=" + Hex(L) + (passes ? " zero (passes)" : " not zero (fails)");
  // The family clause appears only when a plan with a protocol is given; a plan that sends the
  // image slot says the member is never decoded.
  if (plan && plan->protocol) {
    if (plan->fromDecodedMember)
      t += std::string("; family ") + plan->protocol->letter + " sends " + std::to_string(m.bytesSent) + " of " +
           std::to_string(m.entry.decodedSize) + " bytes";
    else
      t += std::string("; family ") + plan->protocol->letter + " never decodes it";
  }
  return t;
}

std::string CodeText(const uint8_t* c) {
  char buf[64];
  // Reads exactly six bytes, so the caller must supply at least six; the 17 characters and
  // terminator fit easily in the buffer.
  std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X %02X %02X", c[0], c[1], c[2], c[3], c[4], c[5]);
  return buf;
}

std::string IntegrityText(const IntegrityCheck& integrity) {
  // Any status other than Missing prints both CRCs as eight lowercase hex digits, and any status
  // other than Intact is marked DAMAGED.
  if (integrity.status == IntegrityCheck::Status::Missing) return "none";
  char line[96];
  std::snprintf(line, sizeof line, "%08x stored, %08x computed (%s)", integrity.stored, integrity.computed,
                integrity.status == IntegrityCheck::Status::Intact ? "intact" : "DAMAGED");
  return line;
}

}  // namespace trevlomax::pack
