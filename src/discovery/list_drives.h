#pragma once
// The drives and what an update would do to each, found with reading commands only: the list
// and probe passes of discovery, the vendor page read, never a write. For --list and for any
// other read-only report.
#include <cstdint>
#include <string>
#include <vector>

#include "run/session.h"

namespace trevlomax {

enum class Fit { Yes, No };
const char* FitName(Fit fit);  // "yes", "no"

struct DriveListing {
  uint16_t address = 0;  // DriveAddress
  std::string node;      // the transport's name for it (device node, emulated address)
  bool answered = false; // the standard INQUIRY answered
  std::string vendor, product;  // escaped for showing (bytes outside printable ASCII as \xHH)
  std::string revision;         // as the drive gave it: the version question reads it
  bool bootState = false;      // in its boot (or safe) state
  bool vendorCommand = false;  // answers the vendor probe command
  bool vendorInquiry = false;  // answers the vendor form of INQUIRY
  bool offered = false;        // passes the probe: the window would offer it
  Fit fits = Fit::No;          // the carried firmware may be written to it
  std::string why;             // what decided `fits`
  bool givesCode = false;      // its code is blank: the update writes the package's into it first
  bool stopsUpdate = false;    // the update would end at this drive and write none
  std::string question;        // the version question the update would ask: "none", "same", "older", "unknown"
  char family = '-';           // the transfer protocol's family letter
};

// What an update would do to the drive.
enum class DriveAction { Update, AskSame, AskOlder, GiveCodeThenUpdate, Skip, Stop /* ends here, writes no drive */ };
DriveAction ActionFor(const DriveListing& d);
// Its name in the list's JSON: "update", "ask-same", "ask-older", "give-code-then-update", "skip",
// "stop".
const char* UpdateAction(const DriveListing& d);

// Runs on a fresh session whose window asks nothing. The transport is opened and left open.
std::vector<DriveListing> ListDrivesReadOnly(Session& session);

// True when an update with the same drives would write at least one of them (a version question
// answered Yes).
bool UpdateWouldWrite(const std::vector<DriveListing>& drives);

}  // namespace trevlomax
