#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

#include "app/safe_files.h"
#include "commands.h"

namespace {

// Exit status 0 for help, 1 for a failed subcommand, 2 for a usage error.
int Run(int argc, char** argv) {
  CLI::App app{"trevlomax-pack: build, inspect and embed trevlomax firmware packages"};
  app.require_subcommand(1);
  trevlomax::pack::RegisterCreate(app);
  trevlomax::pack::RegisterInfo(app);
  trevlomax::pack::RegisterEmbed(app);
  trevlomax::pack::RegisterSampleImage(app);
  trevlomax::pack::RegisterCompress(app);
  trevlomax::pack::RegisterExtract(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();  // the subcommand has said why
  } catch (const CLI::ParseError& e) {
    const int shown = app.exit(e);
    return shown == 0 ? 0 : 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  trevlomax::ReopenClosedStandardDescriptors();
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "trevlomax-pack: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "trevlomax-pack: unexpected failure\n";
  }
  return 1;
}
