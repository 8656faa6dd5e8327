#include <CLI/CLI.hpp>

#include "commands.h"

int main(int argc, char** argv) {
  CLI::App app{"trevlomax-pack: build, inspect and embed trevlomax firmware packages"};
  app.require_subcommand(1);
  trevlomax::pack::RegisterCreate(app);
  trevlomax::pack::RegisterInfo(app);
  trevlomax::pack::RegisterEmbed(app);
  trevlomax::pack::RegisterSampleImage(app);
  trevlomax::pack::RegisterCompress(app);
  trevlomax::pack::RegisterExtract(app);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
