#include <algorithm>
#include <array>

#include "discovery/discovery_steps.h"
#include "update/families/family_protocol.h"

namespace trevlomax {

namespace {

void WantedFromInquiry(Session& s) {
  for (int i = 0; i < 3; ++i) s.decoder.WantedCode[i] = s.command.TransferBuffer[36 + 2 * i];
}

void WantedFromPage(Session& s) {
  for (int i = 0; i < 3; ++i) s.decoder.WantedCode[i] = s.command.TransferBuffer[122 + 2 * i];
}

// The drive's code the way three-digit models read it (results not checked).
void ReadThreeDigitDriveCode(Session& s) {
  if (s.discovery.CompatCodeInInquiry) {
    s.command.Inquiry(96, 0xC0);
    WantedFromInquiry(s);
  } else {
    s.command.VendorReadPage(7);
    WantedFromPage(s);
  }
}

}  // namespace

uint8_t PlainPackageVersionNumber(const std::string& model, const uint8_t v[4]) {
  const int tens = (v[2] - 48) * 10 + (v[3] - 48);
  const int number = IsThreeDigitModel(model) ? (v[0] - 48) * 100 + tens : tens;
  return static_cast<uint8_t>(number);  // modulo 256
}

MatchVerdict MatchingTest(Session& s) {
  CommandLayer& cmd = s.command;
  DiscoveryState& d = s.discovery;
  const std::string model = s.package.ModelCode();
  const bool threeDigit = IsThreeDigitModel(model);
  const bool compressed = s.packageMode == PackageMode::Compressed;
  const uint8_t* slot = s.package.ImageSlot();

  // 1. Revision.
  if (cmd.Inquiry(96, 0x00)) {
    d.DriveMajorChar = static_cast<char>(cmd.TransferBuffer[32]);
    d.DriveSeparatorChar = static_cast<char>(cmd.TransferBuffer[33]);
  }

  // 2. The drive's code.
  if (threeDigit) {
    ReadThreeDigitDriveCode(s);
  } else {
    if (d.DriveMajorChar != d.PackageMajorChar) return MatchVerdict::Skip;
    if (cmd.Inquiry(96, 0xC0) && d.CompatCodeInInquiry) {
      WantedFromInquiry(s);
    } else {
      cmd.VendorReadPage(7);
      WantedFromPage(s);
    }
  }

  // 3. The image's code I, the code F given to a drive without one, and the package version.
  std::array<uint8_t, 6> I{}, F{};
  if (compressed) {
    if (!SearchMember(s.decoder, s.package.TotalLength()) || s.decoder.MemberCodePos + 6 > kSlotSize)
      return MatchVerdict::ShutDown;
    std::copy_n(slot + s.decoder.MemberCodePos, 6, I.begin());
    std::copy_n(slot + 14, 6, F.begin());
    d.PackageVersionNumber = s.decoder.MemberVersion();
  } else {
    std::copy_n(slot + s.params.IdentityBlockOffset + kCompatCodeInIdentityBlock, 6, I.begin());
    F = I;
    d.PackageVersionNumber =
        PlainPackageVersionNumber(model, s.package.Trailer() + trailer::FirmwareVersion);
  }

  // 4. Decision, on the drive's code D as the buffer holds it.
  if (threeDigit && (!compressed || !d.CompatCodeInInquiry)) ReadThreeDigitDriveCode(s);
  std::array<uint8_t, 6> D;
  std::copy_n(cmd.TransferBuffer.begin() + (d.CompatCodeInInquiry ? 36 : 122), 6, D.begin());

  if (IsValidCompatCode(D.data()) && IsValidCompatCode(I.data())) {
    if (!(compressed && d.CompatCodeInInquiry))
      for (int i = 0; i < 3; ++i) s.decoder.WantedCode[i] = D[2 * i];
    const bool same = I[0] == s.decoder.WantedCode[0] && I[2] == s.decoder.WantedCode[1] &&
                      I[4] == s.decoder.WantedCode[2];
    return same ? MatchVerdict::Accept : MatchVerdict::Skip;
  }
  if (d.CompatCodeInInquiry) {
    if (IsValidCompatCode(F.data())) d.WriteCompatCode = true;
    return MatchVerdict::Accept;
  }
  // A page-7 drive without a valid code gets the image's code; bytes 0..121 go back unchanged.
  if (IsValidCompatCode(F.data())) {
    std::copy(F.begin(), F.end(), cmd.TransferBuffer.begin() + 122);
    cmd.VendorWritePage(128, 7);
  }
  return MatchVerdict::Accept;
}

}  // namespace trevlomax
