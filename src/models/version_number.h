#pragma once
// How a model reads its version ("1.03"): two digits, or three for the three-digit models.
#include <cstdint>
#include <string_view>

namespace trevlomax {

// The version number of four version characters (a drive's Revision, a package's version),
// modulo 256; odd characters wrap like the numbers do.
uint8_t VersionNumber(const uint8_t* version, std::string_view model);

// The question the update asks before writing `package` over `drive`.
enum class VersionQuestion { None, Same, Older };
inline VersionQuestion VersionQuestionFor(uint8_t package, uint8_t drive) {
  if (package < drive) return VersionQuestion::Older;
  return package == drive ? VersionQuestion::Same : VersionQuestion::None;
}

}  // namespace trevlomax
