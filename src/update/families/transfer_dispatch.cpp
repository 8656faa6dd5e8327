/*
 * Picks the transfer function from the protocol field of the family's entry and returns its Step
 * unchanged.
 */
#include "update/families/family_protocol.h"

namespace trevlomax::update {

Step TransferWith(Session& session, const FamilyProtocol& protocol) {
  switch (protocol.protocol) {
    case TransferProtocol::VendorBlocks: return TransferVendorBlocks(session, protocol);
    case TransferProtocol::WriteBufferPasses: return TransferWriteBufferPasses(session, protocol);
    case TransferProtocol::DownloadMicrocode: break;
  }
  // Reached by DownloadMicrocode and by any unlisted value alike.
  return TransferDownloadMicrocode(session, protocol);
}

}  // namespace trevlomax::update
