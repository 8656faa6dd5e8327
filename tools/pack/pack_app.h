#pragma once
// The whole command line of trevlomax-pack: its subcommands and their options, built in one place
// so that the program parses with it and a test can hold the completion, the manual page and the
// help to it.
#include <CLI/CLI.hpp>
#include <memory>

namespace trevlomax::pack {

inline constexpr const char* kProgram = "trevlomax-pack";

std::unique_ptr<CLI::App> MakePackApp();

}  // namespace trevlomax::pack
