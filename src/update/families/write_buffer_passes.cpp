// Families B, C and D: WRITE BUFFER mode 5 passes of 0x2000-byte blocks over fixed regions of the
// image, as the family's rows in the model table (models/model_table.cpp) lay them out.
// Failures: any block of any pass -> "Error 973!!!", exit 5, close box back.
#include "run/texts.h"
#include "update/families/family_protocol.h"

namespace trevlomax::update {

namespace {

constexpr uint32_t kPassBlock = kWritePassBlockSize;

Step FailPassBlock(Session& session) {
  return EndWithError(session, texts::kError973, kExitImageWrite, true);
}

// Every byte the passes send, for the transfer's count.
uint64_t BytesOfAllPasses(const FamilyProtocol& protocol) {
  uint64_t bytes = 0;
  for (const WritePassRow& pass : protocol.passes) bytes += uint64_t{pass.blockCount} * kPassBlock;
  return bytes;
}

// `bytesSent`, `bytesTotal`: the transfer's count over all passes, carried from pass to pass.
Step WritePass(Session& session, const uint8_t* image, const WritePassRow& pass, uint64_t& bytesSent,
               uint64_t bytesTotal) {
  CommandLayer& cmd = session.command;
  TransferParameters& p = session.params;
  p.TotalLength = pass.totalLength;
  p.BlockSize = kPassBlock;
  const uint32_t base = pass.sourceBase == kFromStartOffset ? p.StartOffset : pass.sourceBase;
  uint32_t sent = 0;
  for (uint32_t block = 0; block < pass.blockCount; ++block) {
    CopyFromImage(image, base + block * kPassBlock, kPassBlock, cmd.TransferBuffer.data());
    bytesSent += kPassBlock;
    session.transfer.Show(TransferUnit::Bytes, bytesSent, bytesTotal);
    // The device offset always counts from StartOffset, whatever region the block was read from.
    if (!cmd.WriteBuffer(5, 0, p.StartOffset + block * kPassBlock, kPassBlock, pass.control))
      return FailPassBlock(session);
    if (!pass.progressMarks) continue;
    sent += kPassBlock;
    if (sent == p.TotalLength / 2)
      session.progress.SetPosition(static_cast<int>(p.CommandTimeout / 3));
    else if (sent == p.TotalLength)
      session.progress.SetPosition(static_cast<int>(p.CommandTimeout * 4 / 5));
  }
  return Step::Continue;
}

}  // namespace

Step TransferWriteBufferPasses(Session& session, const FamilyProtocol& protocol) {
  const bool writeCode = protocol.sendsCompatCode && session.discovery.WriteCompatCode;
  if (!PackageLayoutFits(session, false, writeCode)) return RefuseLayout(session);
  TransferStart(session);
  if (protocol.progressFromZero) session.progress.SetPosition(0);
  if (!PrepareMember(session, protocol)) return Step::Ended;
  if (writeCode) SendMemberCompatCode(session);
  const uint8_t* image = protocol.sendsDecodedMember ? DecodedOrSlot(session) : session.package.ImageSlot();
  const uint64_t bytesTotal = BytesOfAllPasses(protocol);
  uint64_t bytesSent = 0;
  for (size_t pass = 0; pass < protocol.passes.size(); ++pass) {
    if (pass > 0) session.progress.SetPosition(static_cast<int>(session.params.CommandTimeout / 5));
    if (WritePass(session, image, protocol.passes[pass], bytesSent, bytesTotal) == Step::Ended) return Step::Ended;
  }
  session.transfer.Show(TransferUnit::Bytes, bytesSent, bytesTotal);  // the time the last block took, too
  return Step::Continue;
}

}  // namespace trevlomax::update
