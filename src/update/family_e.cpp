// Family E: WRITE BUFFER mode 1 opens the download, mode 6 blocks carry the image with their
// offsets, mode 7 saves and activates it. "PRL-330" can first be given a loader the same way.
#include "update/update_steps.h"
#include "update/update_texts.h"

namespace trevlomax::update {

namespace {

enum class Failed { Open, Block, Activate };

Step FailDownload(Session& session, Failed which) {
  switch (which) {
    case Failed::Open: return EndWithError(session, texts::kBufferError911, kExitErrorMessage, true);
    // The drive is left without a complete image: report it as a failed image write.
    case Failed::Block: return EndWithError(session, texts::kBufferError912, kExitImageWrite, true);
    case Failed::Activate: break;
  }
  return EndWithError(session, texts::kBufferError913, kExitImageWrite, true);
}

Step SendLoader(Session& session) {
  CommandLayer& cmd = session.command;
  const uint32_t blockSize = session.params.BlockSize;
  if (!cmd.WriteBuffer(1, 1, 0, 0, 0x00)) return FailDownload(session, Failed::Open);
  // The loader is the first block of the image, from offset 0 whatever StartOffset says.
  CopyFromImage(session.package.ImageSlot(), 0, blockSize, cmd.TransferBuffer.data());
  if (!cmd.WriteBuffer(6, 0, 0, blockSize, 0x40)) return FailDownload(session, Failed::Block);
  if (!cmd.WriteBuffer(7, 0, 0, 0, 0x40)) return FailDownload(session, Failed::Activate);
  PumpingSleep(session, 5000);
  session.window.SetProgressPosition(static_cast<int>(session.params.CommandTimeout * 4 / 5));
  if (!WaitWhileUnitAttention(session)) return EndFlashMayError(session);
  return Step::Continue;
}

Step SendMainSequence(Session& session, uint8_t control) {
  CommandLayer& cmd = session.command;
  const TransferParameters& p = session.params;
  if (!cmd.WriteBuffer(1, 1, 0, 0, 0x00)) return FailDownload(session, Failed::Open);
  const uint32_t blocks = p.TotalLength / p.BlockSize;  // a remainder shorter than a block is not sent
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint32_t offset = p.StartOffset + i * p.BlockSize;
    CopyFromImage(session.package.ImageSlot(), offset, p.BlockSize, cmd.TransferBuffer.data());
    if (!cmd.WriteBuffer(6, 0, offset, p.BlockSize, control)) return FailDownload(session, Failed::Block);
  }
  if (!cmd.WriteBuffer(7, 0, 0, 0, control)) return FailDownload(session, Failed::Activate);
  return Step::Continue;
}

}  // namespace

Step TransferFamilyE(Session& session) {
  const bool writeCode = session.discovery.WriteCompatCode != 0;
  if (!PackageLayoutFits(session, true, writeCode))
    return EndWithError(session, texts::kDeviceDoesNotMatch, kExitErrorMessage, true);
  const uint8_t options = session.package.FlashOptions();
  TransferStart(session);
  if (session.package.ModelCode() == "PRL-330" && (options & 0x02) != 0 && SendLoader(session) == Step::Ended)
    return Step::Ended;
  if (writeCode) {
    // The CDB carries the code bytes of the six bytes being sent.
    const uint8_t* code = session.package.ImageSlot() + session.params.IdentityBlockOffset + kCompatCodeInIdentityBlock;
    SendImageCompatCode(session, code[0], code[2], code[4]);
  }
  return SendMainSequence(session, (options & 0x01) != 0 ? 0x80 : 0x00);
}

}  // namespace trevlomax::update
