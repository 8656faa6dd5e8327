#include "core/printable.h"
#include "discovery/list_drives.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "command/inquiry.h"
#include "discovery/discovery_steps.h"
#include "models/model_table.h"
#include "models/version_number.h"
#include "package/member_decoder.h"
#include "run/boot_state.h"

namespace trevlomax {

namespace {

std::string Field(const uint8_t* bytes, size_t size) {
  std::string s(reinterpret_cast<const char*>(bytes), size);
  s.resize(std::min(s.find('\0'), s.size()));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Listed texts reach a terminal or a script: bytes the drive chose are shown escaped.
std::string ShownField(const uint8_t* bytes, size_t size) { return EscapedDriveText(Field(bytes, size)); }

// What discovery prepares from the package before the first command.
void PrepareFromPackage(Session& s) {
  ConvertCommandTimeout(s.package, s.params);
  ConvertTransferParameters(s.package, s.params);
  if (HasCompressedSignature(s.package.ImageSlot())) s.packageMode = PackageMode::Compressed;
  const uint8_t* v = s.package.Trailer() + trailer::FirmwareVersion;
  s.discovery.PackageMajorChar = static_cast<char>(std::toupper(v[0]));
  s.discovery.PackageSeparatorChar = static_cast<char>(std::toupper(v[1]));
}

void ReadIdentity(Session& s, DriveListing& d) {
  CommandLayer& cmd = s.command;
  d.answered = cmd.InquiryDelivering(inquiry::kListLength, inquiry::kStandardForm, inquiry::kListLength);
  if (!d.answered) return;
  const uint8_t* answer = cmd.TransferBuffer.data();
  d.vendor = ShownField(answer + inquiry::VendorId, 8);
  d.product = ShownField(answer + inquiry::ProductId, 16);
  d.revision = Field(answer + inquiry::Revision, inquiry::RevisionSize);
  d.bootState = IdentityShowsBootState(answer, s.package.ModelCode());
}

// The drive's code as the matching test would read it: from the vendor INQUIRY, or the vendor
// page (read only). False when it did not arrive whole.
bool ReadDriveCode(Session& s, std::array<uint8_t, kCompatCodeSize>& code) {
  CommandLayer& cmd = s.command;
  if (s.discovery.CompatCodeInInquiry) {
    if (!cmd.InquiryDelivering(inquiry::kAnswerLength, inquiry::kVendorForm, inquiry::CompatCode + kCompatCodeSize))
      return false;
    std::copy_n(cmd.TransferBuffer.begin() + inquiry::CompatCode, kCompatCodeSize, code.begin());
    return true;
  }
  if (!cmd.VendorReadWholePage(page7::kNumber)) return false;
  std::copy_n(cmd.TransferBuffer.begin() + page7::CompatCode, kCompatCodeSize, code.begin());
  return true;
}

// The image's code for a drive with `driveCode`, and the version the update would compare;
// false when a compressed package has no member for it.
bool ImageFor(Session& s, const uint8_t* driveCode, std::array<uint8_t, kCompatCodeSize>& imageCode,
              uint8_t& version) {
  const uint8_t* slot = s.package.ImageSlot();
  if (s.packageMode == PackageMode::Compressed) {
    for (int i = 0; i < 3; ++i) s.decoder.WantedCode[i] = driveCode[2 * i];
    if (!SearchMember(s.decoder, s.package.TotalLength()) || s.decoder.MemberCodePos + kCompatCodeSize > kSlotSize)
      return false;
    std::copy_n(slot + s.decoder.MemberCodePos, kCompatCodeSize, imageCode.begin());
    version = s.decoder.MemberVersion();
    return true;
  }
  std::copy_n(slot + s.params.IdentityBlockOffset + kCompatCodeInIdentityBlock, kCompatCodeSize, imageCode.begin());
  version = PlainPackageVersionNumber(s.package.ModelCode(), s.package.Trailer() + trailer::FirmwareVersion);
  return true;
}

std::string QuestionFor(Session& s, const DriveListing& d, uint8_t packageVersion) {
  if (d.revision.size() < inquiry::RevisionSize) return "unknown";
  const auto* r = reinterpret_cast<const uint8_t*>(d.revision.data());
  if (static_cast<char>(r[1]) != s.discovery.PackageSeparatorChar) return "none";
  const uint8_t drive = VersionNumber(r, s.package.ModelCode());
  if (packageVersion < drive) return "older";
  return packageVersion == drive ? "same" : "none";
}

// The matching decision, made without the write the matching pass may do.
void DecideFit(Session& s, DriveListing& d) {
  const std::string model = s.package.ModelCode();
  if (!d.answered) {
    // The update does not write a drive whose revision it cannot read.
    d.fits = Fit::No;
    d.why = "the drive's revision could not be read";
    return;
  }
  if (!IsThreeDigitModel(model) && (d.revision.empty() || d.revision[0] != s.discovery.PackageMajorChar)) {
    d.fits = Fit::No;
    d.why = "the drive's revision has another major version";
    return;
  }
  std::array<uint8_t, kCompatCodeSize> driveCode{}, imageCode{};
  if (!ReadDriveCode(s, driveCode)) {
    // The update does not write a drive whose code it cannot read.
    d.fits = Fit::No;
    d.why = "the drive's code could not be read";
    return;
  }
  uint8_t version = 0;
  if (!IsValidCompatCode(driveCode.data())) {
    d.fits = Fit::Unknown;
    d.why = "the drive has no valid code: the update would first give it the image's";
    d.question = "unknown";
    return;
  }
  if (!ImageFor(s, driveCode.data(), imageCode, version)) {
    d.fits = Fit::No;
    d.why = "the package holds no firmware for the drive's code";
    return;
  }
  const bool same = imageCode[0] == driveCode[0] && imageCode[2] == driveCode[2] && imageCode[4] == driveCode[4];
  d.fits = same || !IsValidCompatCode(imageCode.data()) ? Fit::Yes : Fit::No;
  d.why = d.fits == Fit::Yes ? "the drive's code matches the firmware's" : "the drive's code differs from the firmware's";
  if (d.fits == Fit::Yes) d.question = QuestionFor(s, d, version);
}

void ProbeOne(Session& s, DriveListing& d) {
  CommandLayer& cmd = s.command;
  // Each drive is judged on its own answers.
  s.discovery.VendorInquiryAnswered = false;
  s.discovery.CompatCodeInInquiry = false;
  d.vendorCommand = cmd.VendorProbe(0) || cmd.VendorProbe(80);
  d.offered = d.vendorCommand || ProbeTest(s);
  d.vendorInquiry = s.discovery.VendorInquiryAnswered;
}

}  // namespace

const char* FitName(Fit fit) {
  switch (fit) {
    case Fit::Yes: return "yes";
    case Fit::No: return "no";
    case Fit::Unknown: return "unknown";
  }
  return "unknown";
}

std::vector<DriveListing> ListDrivesReadOnly(Session& s) {
  CommandLayer& cmd = s.command;
  PrepareFromPackage(s);
  std::vector<DriveListing> drives;
  cmd.InitAspiTransport();
  const char family = FamilyLetter(FamilyOf(s.package.ModelCode()));
  for (uint8_t i = 0; i < cmd.DriveCount; ++i) {
    cmd.SelectedDrive = i;
    DriveListing d;
    d.address = cmd.DriveTable[i];
    d.family = family;
    ReadIdentity(s, d);
    drives.push_back(d);
  }
  // With a drive in its boot state, the update takes only such drives, and asks no version.
  const bool anyBoot = std::any_of(drives.begin(), drives.end(), [](const DriveListing& d) { return d.bootState; });
  for (uint8_t i = 0; i < cmd.DriveCount; ++i) {
    cmd.SelectedDrive = i;
    DriveListing& d = drives[i];
    ProbeOne(s, d);
    d.question = "none";
    if (anyBoot) {
      d.fits = d.bootState ? Fit::Yes : Fit::No;
      d.why = d.bootState ? "in its boot state: the update rewrites it" : "another drive is in its boot state";
    } else if (!d.offered) {
      d.fits = Fit::No;
      d.why = "does not answer the vendor commands";
    } else {
      DecideFit(s, d);
    }
  }
  return drives;
}

}  // namespace trevlomax
