/*
 * Runs discovery for the main window. It fills the caption and update text from the package, opens
 * the transport and makes three passes over DriveTable; every pass shares the session's
 * SelectedDrive and TransferBuffer. The list pass adds one item per drive and marks drives in
 * their boot state. The probe pass picks the drive to offer. After the user answers Yes, the
 * matching pass fills UpdateList. When any drive shows its boot state, the matching pass accepts
 * only the marked drives and tests no other.
 */
#include "discovery/discovery.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "command/inquiry.h"
#include "discovery/discovery_steps.h"
#include "run/boot_state.h"
#include "run/exit_codes.h"
#include "run/messages.h"
#include "run/texts.h"

namespace trevlomax {

namespace {

// Keeps list positions equal to DriveTable indices when a drive does not answer.
std::string PlaceholderText(uint16_t address) {
  // The high byte names the adapter and the low byte the target: 0x0203 gives "(no answer from
  // adapter 2, target 3)".
  return "(no answer from adapter " + std::to_string(address >> 8) + ", target " +
         std::to_string(address & 0xFF) + ")";
}

bool ShowsBootState(const Session& s) {
  return IdentityShowsBootState(s.command.TransferBuffer.data(), s.package.ModelCode());
}

void SetUpWindow(Session& s) {
  Window& w = s.window;
  w.SetCaption(texts::kMainCaption);
  std::string version = s.package.FirmwareVersion();
  for (char& c : version) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  w.SetUpdateText(version);
  ConvertCommandTimeout(s.package, s.params);
  if (HasCompressedSignature(s.package.ImageSlot())) s.packageMode = PackageMode::Compressed;
  // Only the first two characters of the package's version are kept; MatchingTest compares the
  // drive's revision major character with PackageMajorChar.
  const uint8_t* v = s.package.Trailer() + trailer::FirmwareVersion;
  s.discovery.PackageMajorChar = static_cast<char>(std::toupper(v[0]));
  s.discovery.PackageSeparatorChar = static_cast<char>(std::toupper(v[1]));
  // With an empty version text the flash button stays disabled.
  if (!w.UpdateText().empty()) w.SetFlashEnabled(true);
}

uint8_t ListPass(Session& s) {
  CommandLayer& cmd = s.command;
  uint8_t candidate = kNoDrive;
  for (uint8_t i = 0; i < cmd.DriveCount; ++i) {
    cmd.SelectedDrive = i;
    // A short answer would show the name and boot marker of whatever the buffer held before.
    if (!cmd.InquiryDelivering(inquiry::kListLength, inquiry::kStandardForm, inquiry::kListLength)) {
      s.window.AddDriveItem(PlaceholderText(cmd.DriveTable[i]));
      continue;
    }
    s.window.AddDriveItem(inquiry::DriveNameText(cmd.TransferBuffer.data()));
    if (ShowsBootState(s)) {
      s.discovery.BootStateMark[i] = true;
      s.discovery.BootStateFound = true;
      // The candidate is the last drive that shows its boot state, or kNoDrive when none does.
      candidate = i;
    }
  }
  return candidate;
}

void Accept(DiscoveryState& d, uint8_t index) {
  // PackageVersionNumber is recorded as it stands at acceptance; in the boot-state path no
  // matching test has set it in this pass.
  d.PackageVersionOf[index] = d.PackageVersionNumber;
  d.UpdateList[d.UpdateCount++] = index;
}

// Nothing can be written to a drive for which the package holds no firmware; the run ends as a
// failure, so that a hidden run does not report success.
void EndWithoutMember(Session& s) {
  char code[16];
  // Three bytes {0x1A, 0x02, 0xFF} give "1A 02 FF": eight characters and the terminator fit in 16.
  std::snprintf(code, sizeof code, "%02X %02X %02X", s.decoder.WantedCode[0], s.decoder.WantedCode[1],
                s.decoder.WantedCode[2]);
  NoteOnStderr(s, std::string("the compressed firmware package holds no member for the drive's code ") + code +
                      "; nothing was written");
  s.exitCode = kExitFailure;
  ShutDownApplication(s);
}

}  // namespace

void DiscoverDrives(Session& s) {
  Window& w = s.window;
  CommandLayer& cmd = s.command;
  SetUpWindow(s);

  cmd.InitAspiTransport();
  if (cmd.DriveCount == 0) {
    w.SetDriveListVisible(false);
    w.SetControlPanelVisible(false);
    w.ShowMessage(TrevloBox(texts::kNoDevice, Buttons::Ok));
    return;
  }

  // The probe pass may replace this candidate with a later drive.
  uint8_t candidate = ListPass(s);

  // Probe pass: the last drive that passes is offered.
  for (uint8_t i = 0; i < cmd.DriveCount; ++i) {
    cmd.SelectedDrive = i;
    if (ProbeTest(s)) candidate = i;
  }

  if (candidate == kNoDrive) {
    cmd.SelectedDrive = 0;
    w.SetDriveSelection(0);
    w.SetControlPanelVisible(false);
    w.SetPanelText(texts::kNoCompatibleDevice);
    return;
  }

  w.SetDriveSelection(candidate);
  // Reading the selection back keeps SelectedDrive equal to what the window actually selected.
  cmd.SelectedDrive = static_cast<uint8_t>(w.DriveSelection());
  w.SetControlPanelVisible(true);
  // Any answer but Yes ends the application before transfer parameters are converted or any drive
  // is matched.
  if (w.ShowMessage(TrevloBox(texts::kAdminQuestion, Buttons::YesNo)) != Answer::Yes) {
    ShutDownApplication(s);
    return;
  }
  ConvertTransferParameters(s.package, s.params);

  // Matching pass.
  for (uint8_t i = 0; i < cmd.DriveCount; ++i) {
    cmd.SelectedDrive = i;
    if (s.discovery.BootStateFound) {
      if (s.discovery.BootStateMark[i]) Accept(s.discovery, i);
      continue;
    }
    if (!ProbeTest(s)) continue;
    switch (MatchingTest(s)) {
      case MatchVerdict::Accept: Accept(s.discovery, i); break;
      case MatchVerdict::Skip: break;
      // ShutDown ends discovery at once, so later drives are not tested.
      case MatchVerdict::ShutDown: EndWithoutMember(s); return;
    }
  }
}

}  // namespace trevlomax
