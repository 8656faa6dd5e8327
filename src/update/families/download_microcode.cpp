// Family E: WRITE BUFFER mode 1 opens the download, mode 6 blocks carry the image with their
// offsets, mode 7 saves and activates it. A model that takes a loader (ModelTraits) can first be
// given one the same way when FlashOptions bit 1 is set. The transfer's count follows the main
// image's blocks only: the loader is a block of its own before it.
// Failures: the opening mode 1   -> "... Error 911!", exit 1;
//           a mode 6 block       -> "... Error 912!", exit 5 (the drive has no complete image);
//           the activating mode 7 -> "... Error 913!", exit 5; each with the close box back;
//           a loader that leaves the drive in unit attention -> "Flash may error, ...", exit 1.
#include "run/texts.h"
#include "update/families/family_protocol.h"

namespace trevlomax::update {

namespace {

constexpr uint8_t kOpenDownload = 1;
constexpr uint8_t kDownloadBlock = 6;
constexpr uint8_t kSaveAndActivate = 7;
constexpr uint8_t kLoaderOption = 0x02;     // FlashOptions bit 1
constexpr uint8_t kControl80Option = 0x01;  // FlashOptions bit 0: CONTROL 0x80 on the main image

Step FailOpenDownload(Session& session) {
  return EndWithError(session, texts::kBufferError911, kExitErrorMessage, true);
}

Step FailDownloadBlock(Session& session) {
  return EndWithError(session, texts::kBufferError912, kExitImageWrite, true);
}

Step FailActivation(Session& session) {
  return EndWithError(session, texts::kBufferError913, kExitImageWrite, true);
}

Step SendLoader(Session& session) {
  CommandLayer& cmd = session.command;
  const uint32_t blockSize = session.params.BlockSize;
  if (!cmd.WriteBuffer(kOpenDownload, 1, 0, 0, 0x00)) return FailOpenDownload(session);
  // The loader is the first block of the image, from offset 0 whatever StartOffset says.
  CopyFromImage(session.package.ImageSlot(), 0, blockSize, cmd.TransferBuffer.data());
  if (!cmd.WriteBuffer(kDownloadBlock, 0, 0, blockSize, 0x40)) return FailDownloadBlock(session);
  if (!cmd.WriteBuffer(kSaveAndActivate, 0, 0, 0, 0x40)) return FailActivation(session);
  PumpingSleep(session, 5000);
  session.progress.SetPosition(static_cast<int>(session.params.CommandTimeout * 4 / 5));
  if (!WaitWhileUnitAttention(session)) return EndFlashMayError(session);
  return Step::Continue;
}

Step SendMainImage(Session& session, uint8_t control) {
  CommandLayer& cmd = session.command;
  const TransferParameters& p = session.params;
  if (!cmd.WriteBuffer(kOpenDownload, 1, 0, 0, 0x00)) return FailOpenDownload(session);
  const uint32_t blocks = p.TotalLength / p.BlockSize;  // a remainder shorter than a block is not sent
  for (uint32_t block = 0; block < blocks; ++block) {
    const uint32_t offset = p.StartOffset + block * p.BlockSize;
    CopyFromImage(session.package.ImageSlot(), offset, p.BlockSize, cmd.TransferBuffer.data());
    session.transfer.Show(TransferUnit::Blocks, block + 1, blocks);
    if (!cmd.WriteBuffer(kDownloadBlock, 0, offset, p.BlockSize, control)) return FailDownloadBlock(session);
  }
  session.transfer.Show(TransferUnit::Blocks, blocks, blocks);  // the time the last block took, too
  if (!cmd.WriteBuffer(kSaveAndActivate, 0, 0, 0, control)) return FailActivation(session);
  return Step::Continue;
}

}  // namespace

Step TransferDownloadMicrocode(Session& session, const FamilyProtocol& protocol) {
  const bool writeCode = protocol.sendsCompatCode && session.discovery.WriteCompatCode;
  if (!PackageLayoutFits(session, true, writeCode)) return RefuseLayout(session);
  const uint8_t options = session.package.FlashOptions();
  TransferStart(session);
  const ModelTraits* traits = TraitsOf(session.package.ModelCode());
  const bool loader = traits && traits->takesLoader && (options & kLoaderOption) != 0;
  if (loader && SendLoader(session) == Step::Ended) return Step::Ended;
  if (writeCode) {
    // The CDB carries the code bytes of the six bytes being sent.
    const uint8_t* code =
        session.package.ImageSlot() + session.params.IdentityBlockOffset + kCompatCodeInIdentityBlock;
    SendImageCompatCode(session, code[0], code[2], code[4]);
  }
  return SendMainImage(session, (options & kControl80Option) != 0 ? 0x80 : 0x00);
}

}  // namespace trevlomax::update
