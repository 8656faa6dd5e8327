/*
 * Builds the emulated transport the application starts with, from either one default drive derived
 * from the carried package or the drives read from a JSON drive-set file.
 */
#include "simulator/emulated_factory.h"

#include "simulator/default_drive.h"
#include "simulator/drive_json.h"
#include "simulator/emulated_transport.h"

namespace trevlomax {

std::unique_ptr<Transport> MakeEmulatedTransport(const std::string& file, const PackageView& carried,
                                                 System& system, std::string& error,
                                                 emulated::ToolFaults* toolFaults) {
  std::vector<emulated::DriveDescription> drives;
  if (file.empty()) {
    drives.push_back(emulated::DefaultDrive(carried, true));
  } else {
    auto parsed = emulated::ReadDriveSetFile(file, &carried, error, toolFaults);
    // Nothing is built when the file fails to parse, so the caller gets null and reads the reason
    // from error.
    if (!parsed) return nullptr;
    drives = std::move(*parsed);
  }
  return std::make_unique<emulated::EmulatedTransport>(std::move(drives), system);
}

}  // namespace trevlomax
