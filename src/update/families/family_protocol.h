#pragma once
// The transfer protocols (one file each), chosen by the protocol column of the model table.
#include "models/model_table.h"
#include "update/update_steps.h"

namespace trevlomax::update {

Step TransferVendorBlocks(Session& session, const FamilyProtocol& protocol);       // A
Step TransferWriteBufferPasses(Session& session, const FamilyProtocol& protocol);  // B, C, D
Step TransferDownloadMicrocode(Session& session, const FamilyProtocol& protocol);  // E

// The transfer of the family's protocol.
Step TransferWith(Session& session, const FamilyProtocol& protocol);

}  // namespace trevlomax::update
