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

// Prints a report of one package record; returns the number of problems found.
int DescribePackage(const uint8_t* record, std::ostream& out);
// Lists the members of a compressed image slot as the tool's search walks them (up to
// totalLength); returns the number of problems found.
int DescribeMembers(const uint8_t* slot, uint32_t totalLength, std::ostream& out);

// Reports an error on stderr and ends the subcommand with exit status 1.
[[noreturn]] void Fail(const std::string& message);

}  // namespace trevlomax::pack
