#pragma once
// Everything trevlomax-pack knows about a package record before a drive sees it: the model's
// family, the command plan, each member of a compressed image (decoded and checked at the
// family's length), and the findings that stop an update (problems) or deserve a look (warnings),
// each with how to fix it. `info` prints it; `create` refuses on its problems.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command_plan.h"
#include "member_image.h"
#include "package/package.h"
#include "package/package_integrity.h"

namespace trevlomax::pack {

struct Finding {
  bool problem = true;  // else a warning
  std::string what;
  std::string fix;      // empty when there is nothing to do but rebuild
};

struct MemberReport {
  MemberEntry entry;
  bool decodes = false;
  // (L, passes): at the family's length, when the family decodes members; at every family's
  // length for a bare compressed image.
  std::vector<std::pair<uint32_t, bool>> checksums;
  uint32_t bytesSent = 0;              // of the decoded member, when the family sends it
};

struct PackageReport {
  std::string model, version;
  const ModelTraits* traits = nullptr;
  TransferParameters params;
  uint8_t flashOptions = 0;
  bool compressed = false;
  CommandPlan plan;
  uint8_t identityCode[6] = {};
  bool identityCodeInSlot = false;
  bool identityCodeValid = false;
  std::vector<MemberReport> members;  // up to the first header that is not a member (zero padding)
  uint32_t searchEnd = 0;             // the search runs while the cursor is below this
  uint32_t paddingBytes = 0;          // zero padding after the last member that the search still reads
  std::vector<Finding> findings;
  IntegrityCheck integrity;  // read once: info prints it twice over

  int Problems() const;
  int Warnings() const;
};

// The analysis of one record (the image slot, the trailer, and the integrity field as it stands;
// whether its damage is a finding is the caller's). `imageSize`, when known (create), adds the checks that need it.
PackageReport AnalysePackage(const uint8_t* record, std::optional<uint32_t> imageSize = std::nullopt);

// The members of a bare compressed image, with the checks that need no family.
std::vector<MemberReport> AnalyseMembers(const uint8_t* slot, uint32_t searchEnd,
                                         const std::vector<uint32_t>& checksumLengths, uint32_t* paddingBytes);

// Members that run past the slot or the decoded image, share a code, or are too many.
void CheckMemberLayout(const std::vector<MemberReport>& members, std::vector<Finding>& findings);

// A version of the compared form: a digit, a separator, two digits ("1.03").
bool IsComparableVersion(const std::string& version);

// "CYG-903, ZEM-910, ..." with their family letters.
std::string KnownModels();

}  // namespace trevlomax::pack
