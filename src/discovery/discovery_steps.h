#pragma once
// The pieces of discovery: the probe test and the matching test of one drive.
#include "run/session.h"

namespace trevlomax {

// VendorProbe 0, then 80, then the two 96-byte INQUIRY forms. True when the selected drive passes.
bool ProbeTest(Session& session);

enum class MatchVerdict { Accept, Skip, ShutDown };
// Decides whether the update may write to the selected drive (which passed the probe test).
MatchVerdict MatchingTest(Session& session);

// PackageVersionNumber of a plain package, modulo 256.
uint8_t PlainPackageVersionNumber(const std::string& model, const uint8_t version[4]);

}  // namespace trevlomax
