#pragma once
// Reads a set of emulated drives from JSON (schema: docs/emulated-drives.md). A bad file gives
// one message naming the file, the field (as a JSON pointer) and the problem.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/drive_description.h"
#include "package/package.h"

namespace trevlomax::emulated {

struct JsonSource {
  std::string name;                      // the file name shown in messages
  std::string baseDir;                   // relative "image" and "package" paths start here
  const PackageView* carried = nullptr;  // for "expect": "carried"; null: not available
  bool readFiles = true;                 // false: "image" and "package" are refused (fuzzing)
  ToolFaults* toolFaults = nullptr;      // receives "tool_faults"; null: checked and not used
};

std::optional<std::vector<DriveDescription>> ParseDriveSet(std::string_view text, const JsonSource& source,
                                                           std::string& error);

std::optional<std::vector<DriveDescription>> ReadDriveSetFile(const std::string& path, const PackageView* carried,
                                                              std::string& error, ToolFaults* toolFaults = nullptr);

}  // namespace trevlomax::emulated
