#pragma once
#include <memory>
#include "command/transport.h"
namespace trevlomax {
std::unique_ptr<Transport> MakeSptiTransport();
}
