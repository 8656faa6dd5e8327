#pragma once
// Everything one run of the tool keeps: made once per run (tests make fresh ones). Discovery
// fills it; the update procedure reads it; the front-ends own it.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "command/command_layer.h"
#include "core/system.h"
#include "core/transfer_progress.h"
#include "core/window.h"
#include "core/write_phase.h"
#include "package/member_decoder.h"
#include "package/package.h"

namespace trevlomax {

// What discovery leaves for the update procedure.
struct DiscoveryState {
  bool BootStateFound = false;
  bool VendorInquiryAnswered = false;
  bool CompatCodeInInquiry = false;  // the drive's code comes from the vendor INQUIRY, not page 7
  bool WriteCompatCode = false;      // the image's code is to be sent to the drive first
  std::array<uint8_t, kMaxDrives> UpdateList{};
  uint8_t UpdateCount = 0;
  char PackageMajorChar = 0;
  char PackageSeparatorChar = 0;
  uint8_t PackageVersionNumber = 0;
  char DriveMajorChar = 0;
  char DriveSeparatorChar = 0;
  std::array<bool, kMaxDrives> BootStateMark{};
  // PackageVersionNumber as the matching test found it for each accepted drive (DriveTable
  // index): with a compressed package every drive has the version of its own member.
  std::array<uint8_t, kMaxDrives> PackageVersionOf{};
};

struct UpdateState {
  uint8_t DriveVersionNumber = 0;
  // The update procedure is running: set and cleared by the Update button (bbFlashClick) only,
  // read by the handlers that must not start, enable or redirect anything inside its waits.
  bool running = false;
  // The member decoded for the drive being updated, when its family sends a decoded member.
  bool memberDecoded = false;
  uint8_t memberVersion = 0;
  // The drive's Revision as the pass's identity read found it, before anything was written.
  std::array<uint8_t, 4> revisionBefore{};
  bool revisionBeforeRead = false;
  bool writePhase = false;     // between the first image command and the last completion
  bool inhibitorHeld = false;  // the sleep and shutdown lock is ours
  bool inhibitorRefusalNoted = false;  // the note that sleep is not blocked was given once
  bool mediaPollingHeld = false;  // the claimed drive's media polling is off until restored
  bool mediaPollingRefusalNoted = false;  // the note that it stayed on was given once
};

// 1 and 3 as the package record has always called them.
enum class PackageMode : uint8_t { Plain = 1, Compressed = 3 };

struct Session {
  Session(const PackageView& pkg, Transport& transport, Window& win, System& sys)
      : package(pkg),
        window(win),
        system(sys),
        progress(win),
        transfer(win, sys),
        command(transport, win, progress, sys, params.CommandTimeout),
        decoder(pkg.ImageSlot(), HasCompressedSignature(pkg.ImageSlot())), errorStream(DefaultErrorStream()) {}

  static std::ostream* DefaultErrorStream();

  PackageView package;
  TransferParameters params;
  PackageMode packageMode = PackageMode::Plain;
  Window& window;
  System& system;
  // The progress bar's range, position and enabled state; the window shows it.
  ProgressState progress;
  // The count of the image sent, in blocks or bytes, and the write phase's time; the window shows it.
  TransferState transfer;
  CommandLayer command;
  MemberDecoder decoder;
  DiscoveryState discovery;
  UpdateState update;
  int32_t exitCode = 0;
  bool silentMode = false;
  // Set by the end of the run; the application requests the reboot only after its logs are
  // written and closed.
  bool rebootRequested = false;
  // Where notes and warnings for the person running the tool go (standard error).
  std::ostream* errorStream;
  // The write phase's signal hold and sleep lock; none in tests that do not give them.
  WritePhaseGuard* writePhaseGuard = nullptr;
  Inhibitor* inhibitor = nullptr;
  // The kernel's media polling, off from a drive's claim to the end of its write phase; none
  // with emulated drives and in tests that do not give it.
  MediaPolling* mediaPolling = nullptr;
};

// Window helpers used by discovery and the update procedure.
// Waits in steps of at most 1000 ms, processing events between steps (not after the last).
void PumpingSleep(Session& session, int32_t ms);
// Releases the transport once, then asks the application to terminate.
void ShutDownApplication(Session& session);
// One line "trevlomax: TEXT" on the error stream.
void NoteOnStderr(Session& session, const std::string& text);
// One line "trevlomax: warning: TEXT" on the error stream and in the command trace.
void Warn(Session& session, const std::string& text);

}  // namespace trevlomax
