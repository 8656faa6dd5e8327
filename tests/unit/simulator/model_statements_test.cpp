// The tool's model table and the emulator's own statement of the drive models are written apart
// so that the emulated drives catch a slip in the table; this holds them equal, so that a slip on
// either side is caught here instead.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "models/model_table.h"
#include "simulator/drive_models.h"

namespace trevlomax {
namespace {

struct ToolModel {
  const ModelTraits* traits;
  char letter;
};

std::vector<ToolModel> ToolModels() {
  std::vector<ToolModel> models;
  for (const FamilyProtocol& family : FamilyProtocols())
    for (const ModelTraits& traits : family.models) models.push_back({&traits, family.letter});
  for (const ModelTraits& traits : ModelsWithoutFamily()) models.push_back({&traits, '-'});
  return models;
}

TEST(ModelStatements, EveryModelOfTheToolIsAnEmulatedDriveOfTheSameKind) {
  for (const ToolModel& tool : ToolModels()) {
    const std::string code(tool.traits->code);
    const emulated::DriveModel* drive = emulated::DriveModelOf(code);
    ASSERT_NE(drive, nullptr) << code << " has no emulated drive";
    EXPECT_EQ(emulated::DriveFamilyLetter(drive->family), tool.letter) << code;
    EXPECT_EQ(FamilyLetter(FamilyOf(code)), tool.letter) << code << ": an earlier family lists it too";
    EXPECT_EQ(drive->threeDigitVersion, tool.traits->threeDigitVersion) << code;
    EXPECT_EQ(drive->bootMarker == emulated::BootMarker::Product, tool.traits->safeStateMarker) << code;
  }
}

TEST(ModelStatements, BothStateTheSameModelsOnce) {
  std::multiset<std::string> tool, drives;
  for (const ToolModel& m : ToolModels()) tool.insert(std::string(m.traits->code));
  for (const emulated::DriveModel& m : emulated::DriveModels()) drives.insert(std::string(m.code));
  EXPECT_EQ(drives, tool);
  for (const std::string& code : drives) EXPECT_EQ(drives.count(code), 1u) << code << " is stated twice";
}

TEST(ModelStatements, FamilyLettersMeanTheSameFamilies) {
  for (const FamilyProtocol& family : FamilyProtocols())
    EXPECT_EQ(emulated::DriveFamilyLetter(emulated::DriveFamilyFromLetter(family.letter)), family.letter);
  EXPECT_EQ(emulated::DriveFamilyFromLetter('-'), emulated::DriveFamily::None);
  EXPECT_EQ(FamilyFromLetter('-'), ModelFamily::None);
}

}  // namespace
}  // namespace trevlomax
