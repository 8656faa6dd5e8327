#pragma once
// The drive models the emulator knows, as the drives themselves are built: which image layout a
// model's firmware receives, how many digits its version has and where its boot state shows.
//
// Written apart from the tool's model table (src/models/) on purpose: the emulated drives are
// the tests' oracle, and a model put in the wrong family there must not be put there here too.
// A unit test holds both statements equal, so a slip on either side fails it.
#include <span>
#include <string_view>

namespace trevlomax::emulated {

enum class BootMarker { Revision, Product };  // "BOOT" at bytes 32..35 or "SAFE" at 20..23

// The image layouts the drives receive (image_layout.h); None for a drive that takes no update.
enum class DriveFamily { A, B, C, D, E, None };

struct DriveModel {
  std::string_view code;
  DriveFamily family = DriveFamily::None;
  bool threeDigitVersion = false;  // "1.03" is version 103: the major digit counts
  BootMarker bootMarker = BootMarker::Revision;
};

// Every model, once.
std::span<const DriveModel> DriveModels();
// Null for a model the emulator does not know.
const DriveModel* DriveModelOf(std::string_view code);
// None for an unknown model.
DriveFamily DriveFamilyOf(std::string_view code);
DriveFamily DriveFamilyFromLetter(char letter);  // None for another letter
char DriveFamilyLetter(DriveFamily family);      // '-' for None

}  // namespace trevlomax::emulated
