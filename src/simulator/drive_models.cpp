/*
 * Holds the emulator's fixed table of drive models and answers lookups on it: the whole entry or
 * just the family for a model code, and a family to or from its one-letter name. The tables are
 * constexpr arrays with static storage, so the span and pointers handed out stay valid for the
 * whole program. Lookups are linear scans, so table order does not matter to them.
 */
#include "simulator/drive_models.h"

#include <algorithm>
#include <array>

namespace trevlomax::emulated {

namespace {

using enum DriveFamily;
constexpr bool kThreeDigits = true;
constexpr BootMarker kBoot = BootMarker::Revision;  // "BOOT" as the revision
constexpr BootMarker kSafe = BootMarker::Product;   // "SAFE" in the product id

// By model code, as the drives answer INQUIRY.
constexpr std::array<DriveModel, 21> kDriveModels = {{
    {"BHT-740", None, false, kSafe},
    {"CYG-903", A, false, kBoot},
    {"DUX-670", C, false, kBoot},
    {"FQE-418", B, false, kBoot},
    {"GNO-65C", C, false, kBoot},
    {"HUP-59F", C, false, kBoot},
    {"JOR-661", C, false, kBoot},
    {"KEV-377", D, kThreeDigits, kBoot},
    {"LAF-266", A, false, kBoot},
    {"LWY-28K", E, false, kBoot},
    {"MXA-512", D, kThreeDigits, kBoot},
    {"NUJ-226", E, kThreeDigits, kBoot},
    {"OCH-430", B, false, kBoot},
    {"PRL-330", E, kThreeDigits, kBoot},
    {"QIS-421", B, false, kBoot},
    {"RIF-92B", A, false, kBoot},
    {"TOB-648", E, kThreeDigits, kBoot},
    {"VAK-915", A, false, kBoot},
    {"WIZ-118", None, false, kSafe},
    {"YEL-375", B, false, kBoot},
    {"ZEM-910", A, false, kBoot},
}};

// Its order must follow DriveFamily's enumerators, since the conversions below use a letter's
// position as the enum value.
constexpr std::array<char, 5> kLetters = {'A', 'B', 'C', 'D', 'E'};

}  // namespace

std::span<const DriveModel> DriveModels() { return kDriveModels; }

const DriveModel* DriveModelOf(std::string_view code) {
  const auto it =
      std::find_if(kDriveModels.begin(), kDriveModels.end(), [&](const DriveModel& m) { return m.code == code; });
  return it == kDriveModels.end() ? nullptr : &*it;
}

DriveFamily DriveFamilyOf(std::string_view code) {
  const DriveModel* model = DriveModelOf(code);
  return model ? model->family : None;
}

DriveFamily DriveFamilyFromLetter(char letter) {
  const auto it = std::find(kLetters.begin(), kLetters.end(), letter);
  // 'C' sits at index 2 and gives DriveFamily::C; any letter not in the table, lower case
  // included, gives None.
  return it == kLetters.end() ? None : static_cast<DriveFamily>(it - kLetters.begin());
}

char DriveFamilyLetter(DriveFamily family) {
  const auto i = static_cast<size_t>(family);
  // None is enumerator 5, past the table's end, so it gives '-'.
  return i < kLetters.size() ? kLetters[i] : '-';
}

}  // namespace trevlomax::emulated
