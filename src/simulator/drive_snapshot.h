#pragma once
// A snapshot of the drives a transport reaches, as a drive set that the emulated backend
// replays: what each drive answers to the reading commands of the drive list and the probe
// (INQUIRY in both forms, the vendor probe) and to the page-7 read. Nothing else is sent, and
// never a write. The drives are judged as they answer; how they take a firmware is left to the
// package that replays them ("expect": "carried").
#include <string>
#include <vector>

#include "command/command_layer.h"
#include "simulator/drive_description.h"

namespace trevlomax::emulated {

// Enumerates through `command` and asks every CD/DVD drive at LUN 0. Devices of other types or
// LUNs are kept with their address and type only, so that the replay enumerates alike.
std::vector<DriveDescription> SnapshotDrives(CommandLayer& command);

// The drive set as JSON text (docs/emulated-drives.md), with `comment` as its "comment".
std::string DriveSetJson(const std::vector<DriveDescription>& drives, const std::string& comment);

}  // namespace trevlomax::emulated
