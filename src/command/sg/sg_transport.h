#pragma once
// The Linux SCSI generic backend: /dev/sg* nodes, SG_GET_SCSI_ID, SG_IO.
#include <memory>

#include "command/transport.h"

namespace trevlomax {

std::unique_ptr<Transport> MakeSgTransport();

}  // namespace trevlomax
