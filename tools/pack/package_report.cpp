/*
 * Analyses one package record before any drive sees it. AnalysePackage reads the trailer and the
 * slot, builds the family's command plan, and for a compressed image lists and trial-decodes each
 * member through AnalyseMembers. It then runs a fixed sequence of checks, each adding findings to
 * the report: problems, or warnings that carry a suggested fix. The integrity field is read last
 * and is stored without becoming a finding.
 */
#include "package_report.h"
#include "hex_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "models/version_number.h"
#include "package/member_decoder.h"

namespace trevlomax::pack {

namespace {

std::string CodeBytes(const uint8_t* c) {
  char buf[32];
  // The code is stored interleaved with its complements, so bytes 0, 2 and 4 are printed as the
  // code itself.
  std::snprintf(buf, sizeof buf, "%02X,%02X,%02X", c[0], c[2], c[4]);
  return buf;
}

void Add(std::vector<Finding>& to, bool problem, std::string what, std::string fix) {
  to.push_back({problem, std::move(what), std::move(fix)});
}

// Bytes of [0, size) that the plan's image ranges cover.
uint32_t BytesCovered(const CommandPlan& plan, uint32_t size) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (const PlanStep& s : plan.steps)
    if (s.hasSource && s.role.rfind("loader", 0) != 0)
      ranges.emplace_back(s.sourceOffset, std::min<uint64_t>(size, uint64_t{s.sourceOffset} + uint64_t{s.count} * s.length));
  std::sort(ranges.begin(), ranges.end());
  uint32_t covered = 0, reached = 0;
  for (auto [from, to] : ranges) {
    from = std::max(from, reached);
    if (to > from) covered += to - from;
    reached = std::max(reached, to);
  }
  return covered;
}

bool Decodes(const uint8_t* slot, size_t index, const std::vector<uint32_t>& lengths,
             std::vector<std::pair<uint32_t, bool>>& checksums) {
  MemberDecoder decoder(slot);
  decoder.SetStreams(nullptr, nullptr);
  // Member headers are read in order from offset 0, restarting only on the first, because each
  // header's position is known only from the cursor the previous one leaves.
  for (size_t i = 0; i <= index; ++i) decoder.ReadMemberHeader(i == 0);
  // An oversize DecodedSize is rejected before DecodeMember runs, so no decode writes past the
  // decoded image.
  if (decoder.DecodedSize > kDecodedImageSize) return false;
  if (decoder.DecodeMember() != DecodeOutcome::Complete) return false;
  // One (length, passes) pair is recorded per requested length, in the order the lengths were
  // given.
  for (const uint32_t L : lengths) checksums.emplace_back(L, decoder.ImageChecksum(L));
  return true;
}

void CheckTrailer(PackageReport& r, const PackageView& pkg) {
  for (const std::string& p : ValidatePackage(pkg))
    Add(r.findings, true, p, "rebuild the package with trevlomax-pack create and values that fit");
  if (!r.plan.protocol)
    Add(r.findings, true,
        "model \"" + r.model + "\" is in no model family: the update stops with \"Not support this Model!\"",
        "give --model one of " + KnownModels());
  if (!IsComparableVersion(r.version))
    Add(r.findings, true,
        "firmware version \"" + r.version + "\" is not a digit, a separator and two digits: the tool compares "
        "versions in that form",
        "give --fw-version in the form 1.03");
  if (r.params.CommandTimeout == 0)
    Add(r.findings, true, "CommandTimeout is 0: every command would time out at once",
        "give --timeout in seconds, such as 90");
  // A family without passes sends the image in blocks, so a TotalLength below one block would send
  // no image data; a BlockSize of 0 skips this check.
  const bool blockFamily = r.plan.protocol && r.plan.protocol->passes.empty();
  if (blockFamily && r.params.BlockSize != 0 && r.params.TotalLength < r.params.BlockSize)
    Add(r.findings, true,
        "TotalLength " + Hex(r.params.TotalLength) + " is smaller than one block (BlockSize " +
            Hex(r.params.BlockSize) + "): no image block would be sent",
        "give --total-length of at least one block, or a smaller --block-size");
}

void CheckIdentityCode(PackageReport& r) {
  // Only a plain image whose identity block lies inside the slot is checked, because a compressed
  // slot's bytes at that offset are coded data.
  if (r.compressed || !r.identityCodeInSlot || r.identityCodeValid) return;
  Add(r.findings, true,
      "the identity block at " + Hex(r.params.IdentityBlockOffset) + " holds no valid compatibility code (" +
          CodeBytes(r.identityCode) + " without complements): no drive can be matched with the image",
      "put the drive's code at IdentityBlockOffset + 1018 (sample-image --model M --code C0,C1,C2 does) or give "
      "the right --identity-offset");
}

void CheckMembers(PackageReport& r) {
  if (!r.compressed || !r.plan.protocol) return;
  const FamilyProtocol& f = *r.plan.protocol;
  // A family that sends the slot as stored gets a single finding, and the member checks below are
  // skipped.
  if (!f.sendsDecodedMember) {
    Add(r.findings, true,
        std::string("family ") + f.letter + " never decodes: the drive would receive the compressed bytes as stored",
        "create the package from the plain image of the drive's variant");
    return;
  }
  // A drive is compared with its member's version, not with the package's: a member that says
  // otherwise makes the same-version and older-version questions come where nobody expects them.
  const bool comparable = IsComparableVersion(r.version);
  const uint8_t packageNumber =
      comparable ? VersionNumber(reinterpret_cast<const uint8_t*>(r.version.data()), r.model) : 0;
  for (size_t i = 0; i < r.members.size(); ++i) {
    const MemberReport& m = r.members[i];
    const std::string name = "member #" + std::to_string(i + 1) + " (code " + CodeBytes(m.entry.code) + ")";
    if (comparable && m.entry.version != packageNumber) {
      Add(r.findings, false,
          name + " has version " + std::to_string(m.entry.version) + ", the package " + r.version +
              ": drives are compared with the member's version",
          "give the member the package's version (compress --variant C0,C1,C2:VV:FILE) or --fw-version the "
          "member's");
    }
    // These three are chained, so each member gets at most one of them: a failed decode, otherwise
    // a failed checksum at the family's length, otherwise a short send.
    if (!m.decodes) {
      Add(r.findings, true, name + " does not decode", "compress the variant again with trevlomax-pack compress");
    } else if (!m.checksums.empty() && !m.checksums.front().second) {
      Add(r.findings, true,
          name + ": the checksum over " + Hex(f.checksumLength) + " bytes is not zero: family " + f.letter +
              " stops with \"Checksum error!\"",
          "make the variant's check word at " + Hex(f.checksumLength - 6) + " (sample-image --model " + r.model +
              " does), then compress again");
    } else if (m.bytesSent < m.entry.decodedSize) {
      Add(r.findings, false,
          name + ": family " + f.letter + " sends " + std::to_string(m.bytesSent) + " of its " +
              std::to_string(m.entry.decodedSize) + " decoded bytes",
          f.passes.empty() ? "give --total-length " + Hex(m.entry.decodedSize) + " or more to send all of it"
                           : "the family's passes end at " + Hex(r.plan.imageEnd) + "; check the variant's size");
    }
  }
}

}  // namespace

void CheckMemberLayout(const std::vector<MemberReport>& members, std::vector<Finding>& findings) {
  for (size_t i = 0; i < members.size(); ++i) {
    const MemberEntry& m = members[i].entry;
    const std::string name = "member #" + std::to_string(i + 1);
    if (uint64_t{m.offset} + kMemberHeaderSize + m.compressedSize > kSlotSize)
      Add(findings, true, name + ": its coded data runs past the image slot", "compress the variants again");
    if (m.decodedSize > kDecodedImageSize)
      Add(findings, true, name + ": DecodedSize exceeds the 2 MiB decoded image", "compress the variants again");
    for (size_t j = 0; j < i; ++j)
      if (members[j].entry.code[0] == m.code[0] && members[j].entry.code[2] == m.code[2] &&
          members[j].entry.code[4] == m.code[4]) {
        Add(findings, true, name + ": same code as member #" + std::to_string(j + 1) + ", never chosen",
            "give each variant its own code");
        break;
      }
  }
  // This can fire only because callers list up to kMaxMembers + 1 entries.
  if (members.size() > kMaxMembers)
    Add(findings, true, "more than 256 members before TotalLength", "compress at most 256 variants");
}

namespace {

// What only the image file tells: its size against what the family sends, and members the
// search never reaches.
void CheckImageSize(PackageReport& r, uint32_t size) {
  if (size == 0) {
    Add(r.findings, true, "the image is empty", "give the firmware image file with --image");
    return;
  }
  // A compressed image's size says nothing about what the family sends, so only the empty check
  // applies to it.
  if (r.compressed) return;
  if (!r.plan.protocol || r.plan.imageEnd == 0) return;
  const std::string family = std::string("family ") + r.plan.protocol->letter;
  // A plan that reaches past the image is warned about first; only when it does not is the
  // coverage of the image's own bytes counted.
  if (r.plan.imageEnd > size)
    Add(r.findings, false,
        "the image has " + Hex(size) + " bytes but " + family + " sends up to " + Hex(r.plan.imageEnd) +
            ": the rest is the zero fill of the slot",
        "check that the image is complete");
  else if (BytesCovered(r.plan, size) < size)
    Add(r.findings, false,
        family + " sends " + std::to_string(BytesCovered(r.plan, size)) + " of the image's " +
            std::to_string(size) + " bytes",
        r.plan.protocol->passes.empty() ? "give --total-length " + Hex(size) + " (a multiple of --block-size) to send all of it"
                                        : "check that the image is meant for this model");
}

// Members after the last one the search reaches (they carry the signature, zero padding does not).
void CheckUnreachedMembers(PackageReport& r, const uint8_t* slot) {
  // Skipped when the member list already exceeds 256, since CheckMemberLayout reports that case.
  if (!r.compressed || r.members.empty() || r.members.size() > kMaxMembers) return;
  const MemberEntry& last = r.members.back().entry;
  const uint64_t next = uint64_t{last.offset} + kMemberHeaderSize + last.compressedSize;
  // If the byte after the last reached member does not start a signature, it is padding or the
  // slot's end, and there is nothing to report.
  if (next + kMemberHeaderSize > kSlotSize || !HasCompressedSignature(slot + next)) return;
  size_t unreached = 0;
  uint32_t lastAt = 0;
  // The slot is walked again with the search end at the slot's end, and every signed entry at or
  // past next is counted until the first header without a signature.
  for (const MemberEntry& e : ListMembers(slot, kSlotSize, kMaxMembers + 1)) {
    if (!e.hasSignature) break;
    if (e.offset >= next) {
      ++unreached;
      lastAt = e.offset;
    }
  }
  Add(r.findings, true,
      std::to_string(unreached) + " member(s) from " + Hex(next) + " on lie beyond TotalLength " +
          Hex(r.params.TotalLength) + ": the search never reaches them",
      "give --total-length " + Hex(uint64_t{lastAt} + 1) + " or more");
}

}  // namespace

int PackageReport::Problems() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.problem; }));
}

// Every finding that is not a problem counts as a warning.
int PackageReport::Warnings() const { return static_cast<int>(findings.size()) - Problems(); }

bool IsComparableVersion(const std::string& v) {
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  // Any punctuation character is accepted as the separator, so "1.03" and "1-03" pass while "10.3"
  // and "1.3" do not.
  return v.size() == 4 && digit(v[0]) && std::ispunct(static_cast<unsigned char>(v[1])) && digit(v[2]) &&
         digit(v[3]);
}

std::string KnownModels() {
  std::string all;
  for (const FamilyProtocol& f : FamilyProtocols()) {
    // Families are separated by "; ", and each family's letter is followed by a colon and its
    // model codes, as in "A: m1 m2; B: m3".
    all += all.empty() ? "" : "; ";
    all += f.letter;
    all += ':';
    for (const ModelTraits& m : f.models) {
      all += ' ';
      all += m.code;
    }
  }
  return all;
}

std::vector<MemberReport> AnalyseMembers(const uint8_t* slot, uint32_t searchEnd,
                                         const std::vector<uint32_t>& checksumLengths, uint32_t* paddingBytes) {
  std::vector<MemberReport> members;
  uint32_t end = 0;
  for (const MemberEntry& e : ListMembers(slot, searchEnd, kMaxMembers + 1)) {
    // The first entry is kept even without a signature so that a damaged first header still shows
    // up. Every later unsigned entry is taken as padding and ends the list, so members.size() is
    // also the entry's index for Decodes.
    if (!e.hasSignature && !members.empty()) break;  // zero padding, not a member
    MemberReport m;
    m.entry = e;
    m.decodes = Decodes(slot, members.size(), checksumLengths, m.checksums);
    members.push_back(m);
    end = e.offset + kMemberHeaderSize + e.compressedSize;
  }
  // Padding is the stretch from the last member's end up to searchEnd, so an end of 0x2A00 with a
  // searchEnd of 0x3000 gives 0x600; it is 0 when the members reach or pass searchEnd.
  if (paddingBytes) *paddingBytes = searchEnd > end ? searchEnd - end : 0;
  return members;
}

PackageReport AnalysePackage(const uint8_t* record, std::optional<uint32_t> imageSize) {
  const PackageView pkg{record};
  PackageReport r;
  r.model = pkg.ModelCode();
  r.version = pkg.FirmwareVersion();
  r.traits = TraitsOf(r.model);
  ConvertTransferParameters(pkg, r.params);
  r.flashOptions = pkg.FlashOptions();
  r.compressed = HasCompressedSignature(pkg.ImageSlot());
  r.plan = PlanCommands(r.model, r.params, r.flashOptions, r.compressed);
  // The identity block is read only when 1024 bytes from its offset lie inside the slot.
  r.identityCodeInSlot = uint64_t{r.params.IdentityBlockOffset} + 1024 <= kSlotSize;
  if (r.identityCodeInSlot) {
    std::memcpy(r.identityCode, pkg.ImageSlot() + r.params.IdentityBlockOffset + kCompatCodeInIdentityBlock, 6);
    r.identityCodeValid = IsValidCompatCode(r.identityCode);
  }
  uint32_t padding = 0;
  if (r.compressed) {
    const FamilyProtocol* f = r.plan.protocol;
    r.searchEnd = r.params.TotalLength;
    std::vector<uint32_t> lengths;
    // A checksum length is requested only for a family that decodes members, so other families'
    // members are only trial-decoded.
    if (f && f->sendsDecodedMember) lengths.push_back(f->checksumLength);
    r.members = AnalyseMembers(pkg.ImageSlot(), r.searchEnd, lengths, &padding);
    r.paddingBytes = padding;
    for (MemberReport& m : r.members)
      if (r.plan.fromDecodedMember) m.bytesSent = BytesCovered(r.plan, m.entry.decodedSize);
  }
  // The checks run in this order, so the findings appear in it: trailer, identity code, members,
  // layout, unreached members, and then the image size only when it is known.
  CheckTrailer(r, pkg);
  CheckIdentityCode(r);
  CheckMembers(r);
  CheckMemberLayout(r.members, r.findings);
  CheckUnreachedMembers(r, pkg.ImageSlot());
  if (imageSize) CheckImageSize(r, *imageSize);
  r.integrity = CheckPackageIntegrity(record);
  return r;
}

}  // namespace trevlomax::pack
