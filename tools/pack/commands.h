#pragma once
// trevlomax-pack subcommands; each registers itself on the app.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <ostream>
#include <vector>

namespace trevlomax::pack {

void RegisterCreate(CLI::App& app);
void RegisterInfo(CLI::App& app);
void RegisterEmbed(CLI::App& app);
void RegisterSampleImage(CLI::App& app);
void RegisterCompress(CLI::App& app);
void RegisterExtract(CLI::App& app);

// Reports an error on stderr and ends the subcommand with exit status 1.
[[noreturn]] void Fail(const std::string& message);
// The same for a bad command line (a missing, malformed or out-of-range option): exit status 2.
[[noreturn]] void UsageFail(const std::string& message);

}  // namespace trevlomax::pack
