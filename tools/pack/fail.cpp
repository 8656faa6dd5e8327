#include <iostream>

#include "commands.h"

namespace trevlomax::pack {

void Fail(const std::string& message) {
  std::cerr << "trevlomax-pack: " << message << "\n";
  throw CLI::RuntimeError(1);
}

}  // namespace trevlomax::pack
