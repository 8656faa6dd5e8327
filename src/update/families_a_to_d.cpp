// Transfers of families A to D: vendor block writes with a commit (A), or WRITE BUFFER mode 5
// passes over fixed regions (B, C, D).
#include <cstring>

#include "update/update_steps.h"
#include "update/update_texts.h"

namespace trevlomax::update {

namespace {

constexpr uint32_t kPassBlock = 0x2000;

// A package whose block layout reaches outside the image cannot be sent; pack refuses to build
// one, so this only guards against a damaged record.
Step RefuseLayout(Session& session) {
  return EndWithError(session, texts::kDeviceDoesNotMatch, kExitErrorMessage, true);
}

CodeSource DriveCodeSource(const Session& session) {
  return session.discovery.CompatCodeInInquiry ? CodeSource::Inquiry : CodeSource::Page;
}

void SetPassLengths(Session& session, uint32_t totalLength) {
  // These stay for the rest of the run.
  session.params.TotalLength = totalLength;
  session.params.BlockSize = kPassBlock;
}

// After a failed commit the drive may still have taken the firmware: it then reports the
// package's version as its revision.
bool DriveReportsPackageVersion(Session& session) {
  CommandLayer& cmd = session.command;
  if (!cmd.Inquiry(96, 0)) return false;
  const uint8_t* version = session.package.Trailer() + trailer::FirmwareVersion;
  return std::memcmp(cmd.TransferBuffer.data() + 32, version, 4) == 0;
}

}  // namespace

Step TransferFamilyA(Session& session) {
  if (!PackageLayoutFits(session, true, false)) return RefuseLayout(session);
  CommandLayer& cmd = session.command;
  const TransferParameters& p = session.params;
  TransferStart(session);
  if (session.PackageMode == 3 && PrepareDecodedImage(session, CodeSource::Page, 0x1A0000) == Step::Ended)
    return Step::Ended;
  const uint8_t* image = DecodedOrSlot(session);
  const uint32_t blocks = p.TotalLength / p.BlockSize;  // a remainder shorter than a block is not sent
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint32_t address = p.StartOffset + i * p.BlockSize;
    CopyFromImage(image, address, p.BlockSize, cmd.TransferBuffer.data());
    if (!cmd.VendorWriteBlock(address, p.BlockSize)) return FailBlockWrite(session);
  }
  if (cmd.VendorCommit(session.package.FlashOptions())) return Step::Continue;

  PumpingSleep(session, 3000);
  if (DriveReportsPackageVersion(session)) return Step::Continue;
  session.ExitCode = kExitCommitFailed;
  ShowPlainMessage(session, texts::kError979);
  session.window.CloseWindow();
  session.window.UnlockCloseButton();
  ShutDownApplication(session);
  return Step::Ended;
}

Step TransferFamilyB(Session& session) {
  if (!PackageLayoutFits(session, false, session.discovery.WriteCompatCode != 0)) return RefuseLayout(session);
  TransferStart(session);
  if (session.PackageMode == 3 &&
      PrepareDecodedImage(session, DriveCodeSource(session), 0x1A0000) == Step::Ended)
    return Step::Ended;
  if (session.discovery.WriteCompatCode) SendMemberCompatCode(session);
  const uint8_t* image = DecodedOrSlot(session);
  SetPassLengths(session, 0x1E0000);
  if (WritePass(session, image, 0x1A0000, 32, 0x00, false) == Step::Ended) return Step::Ended;
  session.window.SetProgressPosition(static_cast<int>(session.params.CommandTimeout / 5));
  SetPassLengths(session, 0x1A0000);
  return WritePass(session, image, session.params.StartOffset, 208, 0x40, true);
}

Step TransferFamilyC(Session& session) {
  if (!PackageLayoutFits(session, false, session.discovery.WriteCompatCode != 0)) return RefuseLayout(session);
  TransferStart(session);
  // Never decoded: a compressed package goes to the drive as stored.
  if (session.discovery.WriteCompatCode) SendMemberCompatCode(session);
  SetPassLengths(session, 0x100000);
  return WritePass(session, session.package.ImageSlot(), session.params.StartOffset, 128, 0x40, true);
}

Step TransferFamilyD(Session& session) {
  TransferStart(session);
  session.window.SetProgressPosition(0);
  if (session.PackageMode == 3 &&
      PrepareDecodedImage(session, DriveCodeSource(session), 0x170000) == Step::Ended)
    return Step::Ended;
  const uint8_t* image = DecodedOrSlot(session);
  SetPassLengths(session, 0x1F0000);
  if (WritePass(session, image, 0x170000, 64, 0x00, false) == Step::Ended) return Step::Ended;
  session.window.SetProgressPosition(static_cast<int>(session.params.CommandTimeout / 5));
  SetPassLengths(session, 0x170000);
  return WritePass(session, image, session.params.StartOffset, 184, 0x40, true);
}

}  // namespace trevlomax::update
