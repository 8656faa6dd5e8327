#include <algorithm>
#include <array>

// The matching test: may the update write to this drive? Reads the drive's code and compares
// it with the image's. Not read-only: a page-7 drive without a valid code is given the image's
// code here (vendor page 7 written back with it).
#include "command/inquiry.h"
#include "discovery/discovery_steps.h"
#include "models/model_table.h"
#include "models/version_number.h"
#include "package/member_header.h"

namespace trevlomax {

namespace {

constexpr uint32_t kInquiryThroughCode = inquiry::CompatCode + kCompatCodeSize;
constexpr uint32_t kInquiryThroughRevision = inquiry::Revision + inquiry::RevisionSize;

void WantedFromInquiry(Session& s) {
  for (int i = 0; i < 3; ++i) s.decoder.WantedCode[i] = s.command.TransferBuffer[inquiry::CompatCode + 2 * i];
}

void WantedFromPage(Session& s) {
  for (int i = 0; i < 3; ++i) s.decoder.WantedCode[i] = s.command.TransferBuffer[page7::CompatCode + 2 * i];
}

bool VendorInquiryRead(CommandLayer& cmd) {
  return cmd.InquiryDelivering(inquiry::kAnswerLength, inquiry::kVendorForm, kInquiryThroughCode);
}

bool PageRead(CommandLayer& cmd) { return cmd.VendorReadWholePage(page7::kNumber); }

// The drive's code the way three-digit models read it. False when it did not arrive.
bool ReadThreeDigitDriveCode(Session& s) {
  if (s.discovery.CompatCodeInInquiry) {
    if (!VendorInquiryRead(s.command)) return false;
    WantedFromInquiry(s);
  } else {
    if (!PageRead(s.command)) return false;
    WantedFromPage(s);
  }
  return true;
}

// A drive whose revision or code could not be read is not judged on what the buffer still holds:
// it does not fit, and nothing is written to it.
MatchVerdict Unread(Session& s, const char* what, MatchNote* note) {
  if (note) {
    note->why = "the drive's " + std::string(what) + " could not be read";
    return MatchVerdict::Skip;
  }
  NoteOnStderr(s, "the " + std::string(what) + " of the drive " + s.command.SelectedDriveName() +
                      " could not be read; it is not updated");
  return MatchVerdict::Skip;
}

MatchVerdict Noted(MatchVerdict verdict, MatchNote* note, const char* why) {
  if (note) note->why = why;
  return verdict;
}

}  // namespace

uint8_t PlainPackageVersionNumber(const std::string& model, const uint8_t version[4]) {
  return VersionNumber(version, model);
}

MatchVerdict MatchingTest(Session& s, MatchNote* note) {
  CommandLayer& cmd = s.command;
  DiscoveryState& d = s.discovery;
  const std::string model = s.package.ModelCode();
  const bool threeDigit = IsThreeDigitModel(model);
  const bool compressed = s.packageMode == PackageMode::Compressed;
  const uint8_t* slot = s.package.ImageSlot();

  // 1. Revision.
  if (!cmd.InquiryDelivering(inquiry::kAnswerLength, inquiry::kStandardForm, kInquiryThroughRevision))
    return Unread(s, "revision", note);
  d.DriveMajorChar = static_cast<char>(cmd.TransferBuffer[inquiry::Revision]);
  d.DriveSeparatorChar = static_cast<char>(cmd.TransferBuffer[inquiry::Revision + 1]);

  // 2. The drive's code.
  if (threeDigit) {
    if (!ReadThreeDigitDriveCode(s)) return Unread(s, "compatibility code", note);
  } else {
    if (d.DriveMajorChar != d.PackageMajorChar)
      return Noted(MatchVerdict::Skip, note, "the drive's revision has another major version");
    if (VendorInquiryRead(cmd) && d.CompatCodeInInquiry) {
      WantedFromInquiry(s);
    } else if (d.CompatCodeInInquiry) {
      // The decision reads the code where the vendor INQUIRY puts it; the page holds something else there.
      return Unread(s, "compatibility code", note);
    } else {
      if (!PageRead(cmd)) return Unread(s, "compatibility code", note);
      WantedFromPage(s);
    }
  }

  // 3. The image's code, the fallback code given to a drive without one, and the package version.
  std::array<uint8_t, kCompatCodeSize> imageCode{}, fallbackCode{};
  if (compressed) {
    if (!SearchMember(s.decoder, s.package.TotalLength()) || s.decoder.MemberCodePos + kCompatCodeSize > kSlotSize)
      return Noted(MatchVerdict::ShutDown, note, "the package holds no firmware for the drive's code");
    std::copy_n(slot + s.decoder.MemberCodePos, kCompatCodeSize, imageCode.begin());
    // The first member's code.
    std::copy_n(slot + member_header::Code, kCompatCodeSize, fallbackCode.begin());
    d.PackageVersionNumber = s.decoder.MemberVersion();
  } else {
    std::copy_n(slot + s.params.IdentityBlockOffset + kCompatCodeInIdentityBlock, kCompatCodeSize, imageCode.begin());
    fallbackCode = imageCode;
    d.PackageVersionNumber =
        PlainPackageVersionNumber(model, s.package.Trailer() + trailer::FirmwareVersion);
  }

  // 4. Decision, on the drive's code as the buffer holds it.
  if (threeDigit && (!compressed || !d.CompatCodeInInquiry) && !ReadThreeDigitDriveCode(s))
    return Unread(s, "compatibility code", note);
  std::array<uint8_t, kCompatCodeSize> driveCode;
  const uint32_t driveCodeAt = d.CompatCodeInInquiry ? inquiry::CompatCode : page7::CompatCode;
  std::copy_n(cmd.TransferBuffer.begin() + driveCodeAt, kCompatCodeSize, driveCode.begin());

  if (IsValidCompatCode(driveCode.data()) && IsValidCompatCode(imageCode.data())) {
    if (!(compressed && d.CompatCodeInInquiry))
      for (int i = 0; i < 3; ++i) s.decoder.WantedCode[i] = driveCode[2 * i];
    const bool same = imageCode[0] == s.decoder.WantedCode[0] && imageCode[2] == s.decoder.WantedCode[1] &&
                      imageCode[4] == s.decoder.WantedCode[2];
    return same ? Noted(MatchVerdict::Accept, note, "the drive's code matches the firmware's")
                : Noted(MatchVerdict::Skip, note, "the drive's code differs from the firmware's");
  }
  const bool givesCode = IsValidCompatCode(fallbackCode.data()) && !IsValidCompatCode(driveCode.data());
  const char* why = givesCode ? "the drive's code is blank: the update gives it the package's code first"
                              : "the drive or the firmware has no valid code: any drive fits";
  if (note) {
    note->givesCode = givesCode;
    return Noted(MatchVerdict::Accept, note, why);
  }
  if (d.CompatCodeInInquiry) {
    if (IsValidCompatCode(fallbackCode.data())) d.WriteCompatCode = true;
    return MatchVerdict::Accept;
  }
  // A page-7 drive without a valid code gets the image's code; the rest of the page goes back
  // unchanged.
  if (IsValidCompatCode(fallbackCode.data())) {
    std::copy(fallbackCode.begin(), fallbackCode.end(), cmd.TransferBuffer.begin() + page7::CompatCode);
    cmd.VendorWritePage(page7::kSize, page7::kNumber);
  }
  return MatchVerdict::Accept;
}

}  // namespace trevlomax
