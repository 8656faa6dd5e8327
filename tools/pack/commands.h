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

}  // namespace trevlomax::pack
