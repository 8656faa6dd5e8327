#include "models/version_number.h"

#include "models/model_table.h"

namespace trevlomax {

namespace {
// A digit character's value; 8-bit arithmetic, so odd characters wrap like the numbers do.
int Digit(uint8_t c) { return static_cast<int>(c) - 48; }
}  // namespace

uint8_t VersionNumber(const uint8_t* version, std::string_view model) {
  int number = Digit(version[2]) * 10 + Digit(version[3]);
  if (IsThreeDigitModel(model)) number += Digit(version[0]) * 100;
  return static_cast<uint8_t>(number);
}

}  // namespace trevlomax
