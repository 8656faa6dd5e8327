/*
 * Supplies an argument-free MakeSptiTransport that always returns nullptr.
 */
#include "command/spti/spti_transport.h"
namespace trevlomax {
std::unique_ptr<Transport> MakeSptiTransport() { return nullptr; }
}
