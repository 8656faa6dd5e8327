#pragma once
// Everything one run of the tool keeps: made once per run (tests make fresh ones).
#include <array>
#include <cstdint>

#include "command/command_layer.h"
#include "core/system.h"
#include "core/window.h"
#include "package/member_decoder.h"
#include "package/package.h"

namespace trevlomax {

// What discovery leaves for the update procedure.
struct DiscoveryState {
  uint8_t BootStateFound = 0;
  uint8_t VendorInquiryAnswered = 0;
  uint8_t CompatCodeInInquiry = 0;
  uint8_t WriteCompatCode = 0;
  std::array<uint8_t, kMaxDrives> UpdateList{};
  uint8_t UpdateCount = 0;
  char PackageMajorChar = 0;
  char PackageSeparatorChar = 0;
  uint8_t PackageVersionNumber = 0;
  char DriveMajorChar = 0;
  char DriveSeparatorChar = 0;
  std::array<uint8_t, kMaxDrives> BootStateMark{};
};

struct UpdateState {
  uint8_t DriveVersionNumber = 0;
  bool running = false;  // the update procedure is in progress
};

struct Session {
  Session(const PackageView& pkg, Transport& transport, Window& win, System& sys)
      : package(pkg), window(win), system(sys), command(transport, win, sys, params),
        decoder(pkg.ImageSlot()) {}

  PackageView package;
  TransferParameters params;
  uint8_t PackageMode = 1;
  Window& window;
  System& system;
  CommandLayer command;
  MemberDecoder decoder;
  DiscoveryState discovery;
  UpdateState update;
  int32_t ExitCode = 0;
  uint8_t SilentMode = 0;
};

// Window helpers used by discovery and the update procedure.
// Waits in steps of at most 1000 ms, processing events between steps (not after the last).
void PumpingSleep(Session& session, int32_t ms);
// Releases the transport once, then asks the application to terminate.
void ShutDownApplication(Session& session);

}  // namespace trevlomax
