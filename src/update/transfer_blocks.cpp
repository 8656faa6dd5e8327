// Building blocks the transfer protocols share: transfer start, preparing the decoded member,
// sending the image's compatibility code, and the refusal of a damaged layout.
#include "command/inquiry.h"
#include "run/texts.h"
#include "update/families/family_protocol.h"
#include "update/update_steps.h"

namespace trevlomax::update {

void TransferStart(Session& session) {
  session.progress.SetRange(0, static_cast<int>(session.params.CommandTimeout));
  session.window.SetStatusText(texts::kStatusUpload);
}

Step PrepareDecodedImage(Session& session, CodeSource source, uint32_t checksumLength) {
  CommandLayer& cmd = session.command;
  MemberDecoder& decoder = session.decoder;
  // The member is chosen by the code the drive gives now; a failed or short read would choose it
  // by whatever an earlier command left in the buffer.
  uint32_t codeAt = page7::CompatCode;
  bool read = false;
  if (source == CodeSource::Inquiry) {
    read = cmd.InquiryDelivering(inquiry::kAnswerLength, inquiry::kVendorForm, inquiry::CompatCode + kCompatCodeSize);
    codeAt = inquiry::CompatCode;
  } else {
    read = cmd.VendorReadWholePage(page7::kNumber);
  }
  if (!read) {
    NoteOnStderr(session, "the compatibility code of the drive " + cmd.SelectedDriveName() +
                              " could not be read; no firmware variant is chosen for it and nothing is written");
    return EndWithError(session, texts::kDeviceDoesNotMatch, kExitErrorMessage, false);
  }
  for (int i = 0; i < 3; ++i) decoder.WantedCode[i] = cmd.TransferBuffer[codeAt + 2 * i];
  // Bounded by the package's own length: an earlier drive's transfer may have left another one
  // in TransferParameters.
  if (!SearchMember(decoder, session.package.TotalLength()))
    return EndWithError(session, texts::kDeviceDoesNotMatch, kExitErrorMessage, false);
  // A run that could not finish leaves no image worth checking: never send it.
  const DecodeOutcome decoded = decoder.DecodeMember();
  decoder.EndMarksLine();
  if (decoded == DecodeOutcome::StoppedEarly || !decoder.ImageChecksum(checksumLength))
    return EndWithError(session, texts::kChecksumError, kExitErrorMessage, false);
  session.update.memberDecoded = true;
  session.update.memberVersion = decoder.MemberVersion();
  return Step::Continue;
}

bool PrepareMember(Session& session, const FamilyProtocol& protocol) {
  if (!protocol.sendsDecodedMember || session.packageMode != PackageMode::Compressed) return true;
  const bool fromInquiry =
      protocol.codeSource == MemberCodeSource::AsDiscovered && session.discovery.CompatCodeInInquiry;
  const CodeSource source = fromInquiry ? CodeSource::Inquiry : CodeSource::Page;
  return PrepareDecodedImage(session, source, protocol.checksumLength) == Step::Continue;
}

void SendImageCompatCode(Session& session, uint8_t c0, uint8_t c1, uint8_t c2) {
  CommandLayer& cmd = session.command;
  CopyFromImage(session.package.ImageSlot(), session.params.IdentityBlockOffset + kCompatCodeInIdentityBlock,
                kCompatCodeSize, cmd.TransferBuffer.data());
  cmd.WriteBufferRaw(5, 0, c0, c1, c2, kCompatCodeSize, 0xC0);  // a refusal does not stop the transfer
}

void SendMemberCompatCode(Session& session) {
  const uint8_t* slot = session.package.ImageSlot();
  const uint32_t pos = session.decoder.MemberCodePos;
  auto at = [&](uint32_t offset) -> uint8_t { return offset < kSlotSize ? slot[offset] : 0; };
  SendImageCompatCode(session, at(pos), at(pos + 2), at(pos + 4));
}

const uint8_t* DecodedOrSlot(const Session& session) {
  return session.packageMode == PackageMode::Compressed ? session.decoder.DecodedImage.data()
                                                         : session.package.ImageSlot();
}

Step RefuseLayout(Session& session) {
  return EndWithError(session, texts::kDeviceDoesNotMatch, kExitErrorMessage, true);
}

bool PackageLayoutFits(const Session& session, bool blocksFromPackage, bool compatCodeFromSlot) {
  const TransferParameters& p = session.params;
  if (blocksFromPackage) {
    if (p.BlockSize == 0 || p.BlockSize >= kTransferBufferSize) return false;
    const uint64_t end = uint64_t{p.StartOffset} + uint64_t{p.TotalLength / p.BlockSize} * p.BlockSize;
    if (end > kSlotSize) return false;
  }
  if (compatCodeFromSlot && uint64_t{p.IdentityBlockOffset} + kCompatCodeInIdentityBlock + kCompatCodeSize > kSlotSize)
    return false;
  return true;
}

}  // namespace trevlomax::update
