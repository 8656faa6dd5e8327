// The bash completions answer Tab as a user expects: a prefix becomes the option it starts, a
// file option's argument becomes a file name, whether bash splits "--simulate=" at the "=" (its
// default) or not, and after a pack command only that command's options are offered.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/bash_completion.h"
#include "support/files.h"

namespace trevlomax {
namespace {

namespace fs = std::filesystem;
using namespace testing;

struct Case {
  const char* name;
  const char* program;  // trevlomax or trevlomax-pack
  std::vector<std::string> words;  // "@" stands for the test folder with "/dr" after it
  std::set<std::string> offered;   // "@" stands for the test folder
};

std::string Expand(const std::string& text, const fs::path& dir) {
  const size_t at = text.find('@');
  return at == std::string::npos ? text : text.substr(0, at) + dir.string() + text.substr(at + 1);
}

TEST(BashCompletion, PrefixesBecomeOptionsAndFileArgumentsBecomeFiles) {
  if (!HaveBash()) GTEST_SKIP() << "no bash";
  const fs::path dir = FreshDir("bash_completion");
  WriteText(dir / "drives.json", "{}");
  const Case cases[] = {
      {"LongOption", "trevlomax", {"--li"}, {"--list "}},
      {"LongOptionAfterAnother", "trevlomax", {"--console", "--no-r"}, {"--no-reboot "}},
      {"SlashOption", "trevlomax", {"/l"}, {"/lfo "}},
      {"FileOptionInBothForms", "trevlomax", {"--resu"}, {"--result", "--result="}},
      {"SimulateSplitAtTheEquals", "trevlomax", {"--simulate", "=", "@/dr"}, {"@/drives.json"}},
      {"SimulateInOneWord", "trevlomax", {"--simulate=@/dr"}, {"--simulate=@/drives.json"}},
      {"TraceSplitAtTheEquals", "trevlomax", {"--trace", "=", "@/dr"}, {"@/drives.json"}},
      {"TraceAsTheNextArgument", "trevlomax", {"--trace", "@/dr"}, {"@/drives.json"}},
      {"ResultAsTheNextArgument", "trevlomax", {"-y", "--result", "@/dr"}, {"@/drives.json"}},
      {"DescribeDrivesInOneWord", "trevlomax", {"--describe-drives=@/dr"}, {"--describe-drives=@/drives.json"}},
      {"ExitCodesModeInOneWord", "trevlomax", {"--exit-codes=o"}, {"--exit-codes=outcome"}},
      {"ExitCodesModeAsTheNextArgument", "trevlomax", {"--exit-codes", ""}, {"outcome", "default"}},
      {"PackCommand", "trevlomax-pack", {"cre"}, {"create"}},
      {"PackCreateOptions", "trevlomax-pack", {"create", "--f"}, {"--flash-options", "--force", "--fw-version"}},
      {"PackInfoOptions", "trevlomax-pack", {"info", "--"}, {"--help", "--json"}},
      {"PackExtractQuiet", "trevlomax-pack", {"extract", "--code", "1,2,3", "-q"}, {"-q"}},
      {"PackFileOption", "trevlomax-pack", {"embed", "--into", "@/dr"}, {"@/drives.json"}},
      {"PackInputFile", "trevlomax-pack", {"info", "@/dr"}, {"@/drives.json"}},
      {"PackValueIsNotCompleted", "trevlomax-pack", {"create", "--model", ""}, {}},
  };
  for (const Case& c : cases) {
    const std::string program = c.program;
    std::vector<std::string> words = {program};
    for (const std::string& w : c.words) words.push_back(Expand(w, dir));
    std::set<std::string> expected;
    for (const std::string& o : c.offered) expected.insert(Expand(o, dir));
    const std::string function = program == "trevlomax" ? "_trevlomax" : "_trevlomax_pack";
    const fs::path file = fs::path(TREVLOMAX_SOURCE_DIR) / "packaging/bash-completion" / program;
    const auto offered = Complete(file, function, words);
    ASSERT_TRUE(offered.has_value()) << c.name;
    EXPECT_EQ(std::set<std::string>(offered->begin(), offered->end()), expected) << c.name;
  }
}

}  // namespace
}  // namespace trevlomax
