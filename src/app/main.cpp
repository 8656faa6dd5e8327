#include <cstring>
#include <iostream>

#include "app/carried_package.h"

namespace {
constexpr const char* kToolVersion = "trevlomax 8.75";
}

int main(int argc, char** argv) {
  const trevlomax::PackageView pkg = trevlomax::CarriedPackage();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << kToolVersion << "\ncarried firmware: model " << pkg.ModelCode() << ", version "
                << pkg.FirmwareVersion() << "\n";
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << "Usage: trevlomax [/au | /s | /sm] [/lfo] [--simulate[=FILE]] [--trace=FILE] [--console]\n";
      return 0;
    }
  }
  return 0;
}
