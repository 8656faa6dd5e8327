#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "core/edit_distance.h"
#include "os/safe_files.h"
#include "pack_app.h"

namespace {

using trevlomax::pack::kProgram;

// The first argument that is not an option must name a subcommand; CLI11 would only say that a
// subcommand is required, without naming the word it did not know.
bool NamesUnknownSubcommand(CLI::App& app, int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return false;
  for (const CLI::App* sub : app.get_subcommands({}))
    if (sub->check_name(argv[1])) return false;
  std::string known;
  for (const CLI::App* sub : app.get_subcommands({})) known += (known.empty() ? "" : ", ") + sub->get_name();
  std::cerr << kProgram << ": unknown subcommand '" << argv[1] << "' (expected one of: " << known << ")\n"
            << "Run with --help for more information.\n";
  return true;
}

// A mistyped option is named before anything else is checked: CLI11 would first say that some
// required option is missing (the one the typo was meant to be), without naming the typo.
bool NamesUnknownOption(CLI::App& app, int argc, char** argv) {
  if (argc < 3) return false;
  CLI::App* sub = nullptr;
  for (CLI::App* s : app.get_subcommands({}))
    if (s->check_name(argv[1])) sub = s;
  if (sub == nullptr) return false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.size() < 2 || a[0] != '-' || a == "--") continue;
    const std::string name = a.substr(0, a.find('='));
    if (name == "-h" || name == "--help" || sub->get_option_no_throw(name) != nullptr) continue;
    std::string nearest;
    size_t best = SIZE_MAX;
    for (const CLI::Option* o : sub->get_options()) {
      for (const std::string& known : o->get_lnames()) {
        const size_t d = trevlomax::EditDistance(name, "--" + known);
        if (d < best) {
          best = d;
          nearest = "--" + known;
        }
      }
    }
    std::cerr << kProgram << ": unknown option '" << a << "' for " << sub->get_name();
    if (!nearest.empty()) std::cerr << "; did you mean " << nearest << "?";
    std::cerr << " (see " << kProgram << " " << sub->get_name() << " --help)\n";
    return true;
  }
  return false;
}

// Exit status 0 for help and version, 1 for a failed subcommand, 2 for a usage error.
int Run(int argc, char** argv) {
  const std::unique_ptr<CLI::App> owned = trevlomax::pack::MakePackApp();
  CLI::App& app = *owned;
  if (NamesUnknownSubcommand(app, argc, argv) || NamesUnknownOption(app, argc, argv)) return 2;
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();  // the subcommand has said why
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    std::cerr << kProgram << ": " << e.what() << " (see --help)\n";
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  trevlomax::ReopenClosedStandardDescriptors();
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << kProgram << ": " << e.what() << "\n";
  } catch (...) {
    std::cerr << kProgram << ": unexpected failure\n";
  }
  return 1;
}
