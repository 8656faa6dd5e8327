/*
 * Lists the drives a read-only session finds, says for each whether the carried firmware fits and
 * what an update would do, and prints this as text or JSON. Both runs build a Session over a
 * QuietWindow, so nothing is asked or shown. Each opens any trace before the first command and
 * releases the transport before writing output. RunDescribeDrives instead snapshots the drives'
 * answers and writes them to a file as a drive set.
 */
#include "core/printable.h"
#include "report/drive_list.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/headless_window.h"
#include "core/version.h"
#include "discovery/list_drives.h"
#include "report/result_record.h"
#include "run/session.h"
#include "simulator/drive_snapshot.h"

namespace trevlomax {

namespace {

// A listing asks nothing and shows nothing.
class QuietWindow : public HeadlessWindow {
 public:
  // Overriding the phase notice keeps a listing from writing anything but its report.
  void WritePhaseStarted() override {}  // the list writes nothing
};

std::string Hex4(uint16_t address) {
  char text[8];
  // Four lowercase hex digits, e.g. 0x0103 gives "0103".
  std::snprintf(text, sizeof text, "%04x", address);
  return text;
}

std::string ActionText(const DriveListing& d) {
  switch (ActionFor(d)) {
    case DriveAction::Update: return "writes it, no version question";
    case DriveAction::AskSame: return "asks whether to write the same version again; Yes writes it";
    case DriveAction::AskOlder: return "asks whether to write an older version; Yes writes it";
    case DriveAction::GiveCodeThenUpdate: return "writes the package's code into it, then writes the firmware";
    case DriveAction::Stop: return "stops here and writes no drive";
    // Skip, and any value outside the enum, fall through to the text after the switch.
    case DriveAction::Skip: break;
  }
  return "leaves it alone";
}

void PrintText(const std::vector<DriveListing>& drives, const PackageView& package, std::ostream& out) {
  out << "Carried firmware: model " << package.ModelCode() << ", version " << package.FirmwareVersion() << "\n";
  if (drives.empty()) out << "No CD/DVD drive found.\n";
  for (const DriveListing& d : drives) {
    // A drive without a node name shows "-".
    out << "\n" << Hex4(d.address) << "  " << (d.node.empty() ? "-" : d.node) << "\n";
    if (d.answered)
      out << "  drive:          " << d.vendor << " " << d.product << " " << EscapedDriveText(d.revision) << "\n";
    else
      out << "  drive:          (no answer)\n";
    out << "  state:          " << (d.bootState ? "boot" : "running") << "\n";
    out << "  vendor command: " << (d.vendorCommand ? "yes" : "no")
        << "; vendor INQUIRY: " << (d.vendorInquiry ? "yes" : "no") << "\n";
    out << "  fits:           " << FitName(d.fits) << " (" << d.why << ")\n";
    out << "  an update:      " << ActionText(d);
    // The family is shown only for a drive the firmware fits.
    if (d.fits == Fit::Yes) out << " (family " << d.family << ")";
    out << "\n";
  }
  // The summary line is left out when no drive was found.
  if (!drives.empty())
    out << "\n" << (UpdateWouldWrite(drives) ? "An update would write at least one drive.\n" : "An update would write no drive.\n");
}

void PrintJson(const std::vector<DriveListing>& drives, const PackageView& package, std::ostream& out) {
  using json = nlohmann::ordered_json;
  json j;
  j["schema"] = 1;
  j["package"] = json{{"model", package.ModelCode()}, {"version", package.FirmwareVersion()}};
  j["drives"] = json::array();
  for (const DriveListing& d : drives) {
    j["drives"].push_back(json{{"node", d.node.empty() ? json(nullptr) : json(d.node)},
                               {"address", Hex4(d.address)},
                               {"adapter", d.address >> 8},
                               {"target", d.address & 0xFF},
                               {"answered", d.answered},
                               {"vendor", d.vendor},
                               {"product", d.product},
                               {"revision", EscapedDriveText(d.revision)},
                               {"state", d.bootState ? "boot" : "running"},
                               {"vendorCommand", d.vendorCommand},
                               {"vendorInquiry", d.vendorInquiry},
                               {"fits", FitName(d.fits)},
                               {"why", d.why},
                               {"family", std::string(1, d.family)},
                               {"versionQuestion", d.question},
                               {"update", UpdateAction(d)}});
  }
  j["updateWouldWrite"] = UpdateWouldWrite(drives);
  // The replace handler puts U+FFFD in place of invalid UTF-8 in the drive texts instead of
  // throwing.
  out << j.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
}

}  // namespace

int RunDriveList(const PackageView& package, Transport& transport, System& system, const std::string& traceFile,
                 bool json, std::ostream& out) {
  QuietWindow window;
  Session session(package, transport, window, system);
  if (!traceFile.empty()) session.command.OpenTrace(traceFile);
  std::vector<DriveListing> drives = ListDrivesReadOnly(session);
  // Node names are looked up after the listing, one per drive address.
  for (DriveListing& d : drives) d.node = transport.NodeName(d.address);
  session.command.ReleaseTransport();
  if (json)
    PrintJson(drives, package, out);
  else
    PrintText(drives, package, out);
  // The exit code follows the same UpdateWouldWrite result that the report states.
  return UpdateWouldWrite(drives) ? kExitSuccess : kExitNothingFits;
}

int RunDescribeDrives(const PackageView& package, Transport& transport, System& system, const std::string& traceFile,
                      const std::string& file, std::ostream& err) {
  QuietWindow window;
  Session session(package, transport, window, system);
  // Only the command timeout is taken from the trailer before the snapshot commands are sent.
  ConvertCommandTimeout(package, session.params);
  if (!traceFile.empty()) session.command.OpenTrace(traceFile);
  const std::vector<emulated::DriveDescription> drives = emulated::SnapshotDrives(session.command);
  session.command.ReleaseTransport();
  const std::string comment = std::string("drive snapshot by trevlomax ") + kVersion +
                              " (replay: trevlomax --simulate=FILE); " + std::to_string(drives.size()) +
                              " device(s)";
  const bool anyDrive = std::any_of(drives.begin(), drives.end(), [](const emulated::DriveDescription& d) {
    // Peripheral device type 5 at LUN 0 is the SCSI type of a CD/DVD device.
    return d.peripheralType == 5 && d.lun == 0;
  });
  // A snapshot with no CD/DVD drive is still written; only a warning is printed.
  if (!anyDrive) err << "trevlomax: warning: no CD/DVD drive found; the snapshot holds none\n";
  std::string error;
  if (!WriteResultFile(file, emulated::DriveSetJson(drives, comment), error)) {
    err << "trevlomax: " << error << "\n";
    // A file that cannot be written returns kExitUsage with the reason on err.
    return kExitUsage;
  }
  return kExitSuccess;
}

}  // namespace trevlomax
