// Family A: vendor block writes (0xF3 0x82) of the package's BlockSize from StartOffset on, then
// the vendor commit with the package's FlashOptions.
// Failures: a block write  -> "Error 911!", exit 999, close box back;
//           the commit     -> after 3 s, a drive that reports the package's version has taken
//                             it anyway; otherwise "Error 979!!!", exit 259, the window closed.
#include <cstring>

#include "command/inquiry.h"
#include "run/texts.h"
#include "update/families/family_protocol.h"

namespace trevlomax::update {

namespace {

Step FailBlockWrite(Session& session) {
  return EndWithError(session, texts::kError911, kExitBlockWrite, true);
}

Step FailCommit(Session& session) {
  session.exitCode = kExitCommitFailed;
  ShowPlainMessage(session, texts::kError979);
  session.window.CloseWindow();
  session.window.UnlockCloseButton();
  ShutDownApplication(session);
  return Step::Ended;
}

// After a failed commit the drive may still have taken the firmware: it then reports the
// package's version as its revision.
bool DriveReportsPackageVersion(Session& session) {
  CommandLayer& cmd = session.command;
  if (!cmd.InquiryDelivering(inquiry::kAnswerLength, inquiry::kStandardForm, inquiry::Revision + inquiry::RevisionSize))
    return false;
  const uint8_t* version = session.package.Trailer() + trailer::FirmwareVersion;
  return std::memcmp(cmd.TransferBuffer.data() + inquiry::Revision, version, inquiry::RevisionSize) == 0;
}

}  // namespace

Step TransferVendorBlocks(Session& session, const FamilyProtocol& protocol) {
  if (!PackageLayoutFits(session, true, false)) return RefuseLayout(session);
  CommandLayer& cmd = session.command;
  const TransferParameters& p = session.params;
  TransferStart(session);
  if (!PrepareMember(session, protocol)) return Step::Ended;
  const uint8_t* image = DecodedOrSlot(session);
  const uint32_t blocks = p.TotalLength / p.BlockSize;  // a remainder shorter than a block is not sent
  for (uint32_t block = 0; block < blocks; ++block) {
    const uint32_t address = p.StartOffset + block * p.BlockSize;
    CopyFromImage(image, address, p.BlockSize, cmd.TransferBuffer.data());
    session.transfer.Show(TransferUnit::Blocks, block + 1, blocks);
    if (!cmd.VendorWriteBlock(address, p.BlockSize)) return FailBlockWrite(session);
  }
  session.transfer.Show(TransferUnit::Blocks, blocks, blocks);  // the time the last block took, too
  if (cmd.VendorCommit(session.package.FlashOptions())) return Step::Continue;

  PumpingSleep(session, 3000);
  if (DriveReportsPackageVersion(session)) return Step::Continue;
  return FailCommit(session);
}

}  // namespace trevlomax::update
