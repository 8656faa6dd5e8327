/*
 * Prints the message with the tool's prefix, then throws CLI::RuntimeError carrying the exit
 * status, which unwinds out of the running subcommand.
 */
#include <iostream>

#include "commands.h"

namespace trevlomax::pack {

void Fail(const std::string& message) {
  std::cerr << "trevlomax-pack: " << message << "\n";
  throw CLI::RuntimeError(1);
}

void UsageFail(const std::string& message) {
  std::cerr << "trevlomax-pack: " << message << " (see --help)\n";
  throw CLI::RuntimeError(2);
}

}  // namespace trevlomax::pack
