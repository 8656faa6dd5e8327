// Building blocks the transfer families share: transfer start, preparing a compressed image,
// sending the image's compatibility code, the mode 5 block pass and the two error exits.
#include "update/update_steps.h"
#include "update/update_texts.h"

namespace trevlomax::update {

namespace {
constexpr uint32_t kPassBlock = 0x2000;
}

void TransferStart(Session& session) {
  session.window.SetProgressRange(0, static_cast<int>(session.params.CommandTimeout));
  session.window.SetStatusText(texts::kStatusUpload);
}

Step PrepareDecodedImage(Session& session, CodeSource source, uint32_t checksumLength) {
  CommandLayer& cmd = session.command;
  MemberDecoder& decoder = session.decoder;
  // The answer is taken from the buffer whether or not the command succeeded.
  if (source == CodeSource::Inquiry) {
    cmd.Inquiry(96, 0xC0);
    for (int i = 0; i < 3; ++i) decoder.WantedCode[i] = cmd.TransferBuffer[36 + 2 * i];
  } else {
    cmd.VendorReadPage(7);
    for (int i = 0; i < 3; ++i) decoder.WantedCode[i] = cmd.TransferBuffer[122 + 2 * i];
  }
  // Bounded by the package's own length: an earlier drive's transfer may have left another one
  // in TransferParameters.
  if (!SearchMember(decoder, session.package.TotalLength()))
    return EndWithError(session, texts::kDeviceDoesNotMatch, kExitErrorMessage, false);
  // A run that could not finish leaves no image worth checking: never send it.
  if (decoder.DecodeMember() == DecodeOutcome::StoppedEarly || !decoder.ImageChecksum(checksumLength))
    return EndWithError(session, texts::kChecksumError, kExitErrorMessage, false);
  session.update.memberDecoded = true;
  session.update.memberVersion = decoder.MemberVersion();
  return Step::Continue;
}

void SendImageCompatCode(Session& session, uint8_t c0, uint8_t c1, uint8_t c2) {
  CommandLayer& cmd = session.command;
  CopyFromImage(session.package.ImageSlot(), session.params.IdentityBlockOffset + kCompatCodeInIdentityBlock, 6,
                cmd.TransferBuffer.data());
  cmd.WriteBufferRaw(5, 0, c0, c1, c2, 6, 0xC0);  // a refusal does not stop the transfer
}

void SendMemberCompatCode(Session& session) {
  const uint8_t* slot = session.package.ImageSlot();
  const uint32_t pos = session.decoder.MemberCodePos;
  auto at = [&](uint32_t offset) -> uint8_t { return offset < kSlotSize ? slot[offset] : 0; };
  SendImageCompatCode(session, at(pos), at(pos + 2), at(pos + 4));
}

const uint8_t* DecodedOrSlot(const Session& session) {
  return session.PackageMode == 3 ? session.decoder.DecodedImage.data() : session.package.ImageSlot();
}

Step WritePass(Session& session, const uint8_t* source, uint32_t base, uint32_t count, uint8_t control,
               bool progressMarks) {
  CommandLayer& cmd = session.command;
  const TransferParameters& p = session.params;
  uint32_t sent = 0;
  for (uint32_t i = 0; i < count; ++i) {
    CopyFromImage(source, base + i * kPassBlock, kPassBlock, cmd.TransferBuffer.data());
    // The device offset always counts from StartOffset, whatever region the block was read from.
    if (!cmd.WriteBuffer(5, 0, p.StartOffset + i * kPassBlock, kPassBlock, control)) return FailBufferWrite(session);
    if (!progressMarks) continue;
    sent += kPassBlock;
    if (sent == p.TotalLength / 2)
      session.window.SetProgressPosition(static_cast<int>(p.CommandTimeout / 3));
    else if (sent == p.TotalLength)
      session.window.SetProgressPosition(static_cast<int>(p.CommandTimeout * 4 / 5));
  }
  return Step::Continue;
}

Step FailBlockWrite(Session& session) {
  return EndWithError(session, texts::kError911, kExitBlockWrite, true);
}

Step FailBufferWrite(Session& session) {
  return EndWithError(session, texts::kError973, kExitImageWrite, true);
}

bool PackageLayoutFits(const Session& session, bool blocksFromPackage, bool compatCodeFromSlot) {
  const TransferParameters& p = session.params;
  if (blocksFromPackage) {
    if (p.BlockSize == 0 || p.BlockSize >= kTransferBufferSize) return false;
    const uint64_t end = uint64_t{p.StartOffset} + uint64_t{p.TotalLength / p.BlockSize} * p.BlockSize;
    if (end > kSlotSize) return false;
  }
  if (compatCodeFromSlot && uint64_t{p.IdentityBlockOffset} + kCompatCodeInIdentityBlock + 6 > kSlotSize)
    return false;
  return true;
}

}  // namespace trevlomax::update
