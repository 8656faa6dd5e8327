// Placeholder until the command layer lands.
#include "command/command_layer.h"

namespace trevlomax {

CommandLayer::CommandLayer(Transport& transport, Window& window, System& system,
                           const TransferParameters& params)
    : transport_(transport), window_(window), system_(system), params_(params) {}
CommandLayer::~CommandLayer() { ReleaseTransport(); }
void CommandLayer::ReleaseTransport() {
  if (aspiLibraryHandle_) transport_.Release();
  aspiLibraryHandle_ = false;
}

}  // namespace trevlomax
