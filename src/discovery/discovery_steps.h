#pragma once
// The pieces of discovery: the probe test and the matching test of one drive.
#include <string>

#include "run/session.h"

namespace trevlomax {

// VendorProbe 0, then 80, then the two 96-byte INQUIRY forms. True when the selected drive passes.
bool ProbeTest(Session& session);

enum class MatchVerdict { Accept, Skip, ShutDown };

// Why the matching test decided as it did, for a listing that predicts the update.
struct MatchNote {
  std::string why;
  bool givesCode = false;  // the drive's code is blank: the update gives it the package's first
};

// Decides whether the update may write to the selected drive (which passed the probe test).
// With `note`, only reads: the code a blank drive would be given is noted, not written, and
// the reason goes to `note` instead of standard error.
MatchVerdict MatchingTest(Session& session, MatchNote* note = nullptr);

// PackageVersionNumber of a plain package, modulo 256.
uint8_t PlainPackageVersionNumber(const std::string& model, const uint8_t version[4]);

}  // namespace trevlomax
