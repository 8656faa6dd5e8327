/*
 * Assembles the trevlomax-pack command line, a version flag plus six subcommands, each registered
 * by its own function; exactly one subcommand is required per run.
 */
#include "pack_app.h"

#include <string>

#include "commands.h"
#include "core/version.h"

namespace trevlomax::pack {

std::unique_ptr<CLI::App> MakePackApp() {
  auto app =
      std::make_unique<CLI::App>("trevlomax-pack: build, inspect and embed trevlomax firmware packages", kProgram);
  app->set_version_flag("--version", std::string(kProgram) + " " + kVersion);
  app->require_subcommand(1);
  RegisterCreate(*app);
  RegisterInfo(*app);
  RegisterEmbed(*app);
  RegisterSampleImage(*app);
  RegisterCompress(*app);
  RegisterExtract(*app);
  return app;
}

}  // namespace trevlomax::pack
