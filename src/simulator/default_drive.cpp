/*
 * Builds the emulated drive for the carried package: a revision older than the package's, page 7
 * filled with a counting pattern and then the image's code, and an update expectation taken from
 * the package.
 */
#include "simulator/default_drive.h"

#include <cctype>

#include "simulator/drive_models.h"

namespace trevlomax::emulated {

namespace {
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
}  // namespace

std::string OlderRevision(const std::string& version, bool threeDigitModel) {
  // Only four-character versions ending in two digits are counted down; anything else, such as
  // "1.0a", comes back as is.
  if (version.size() != 4 || !Digit(version[2]) || !Digit(version[3])) return version;
  int minor = (version[2] - '0') * 10 + (version[3] - '0');
  char major = version[0];
  if (minor > 0) {
    --minor;
  } else if (threeDigitModel && Digit(major) && major > '0') {
    --major;
    minor = 99;
  } else {
    return version;
  }
  std::string out = version;
  out[0] = major;
  out[2] = static_cast<char>('0' + minor / 10);
  out[3] = static_cast<char>('0' + minor % 10);
  return out;
}

DriveDescription DefaultDrive(const PackageView& carried, bool slotOutlivesDrive) {
  const std::string model = carried.ModelCode();
  const std::string version = carried.FirmwareVersion();
  DriveDescription d;
  d.adapter = 0;
  d.target = 0;
  d.vendor = "TREVLO";
  d.product = "DVD-RW " + model;
  const DriveModel* known = DriveModelOf(model);
  // An unknown model counts as two-digit and gets the Revision boot marker.
  d.revision = OlderRevision(version, known && known->threeDigitVersion);
  d.bootMarker = known ? known->bootMarker : BootMarker::Revision;
  d.vendorCommand = true;
  d.vendorInquiry = false;
  // Page 7: a counting pattern the tool must give back unchanged, then the image's code.
  for (uint32_t i = 0; i < 122; ++i) d.page7[i] = static_cast<uint8_t>(i);
  TransferParameters p;
  ConvertTransferParameters(carried, p);
  const uint8_t* slot = carried.ImageSlot();
  // A compressed image names its members' codes; the first member's sits at bytes 14..19.
  const uint32_t codeAt = HasCompressedSignature(slot) ? 14 : p.IdentityBlockOffset + kCompatCodeInIdentityBlock;
  // If the six code bytes would run past the slot, bytes 122..127 stay zero.
  if (uint64_t{codeAt} + 6 <= kSlotSize)
    for (int i = 0; i < 6; ++i) d.page7[122 + i] = slot[codeAt + i];
  d.update.expect = ExpectationFromPackage(carried, d.page7.data() + 122, slotOutlivesDrive);
  d.update.newRevision = version;
  d.update.unitAttentions = 1;
  return d;
}

}  // namespace trevlomax::emulated
