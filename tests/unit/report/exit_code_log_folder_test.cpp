// The exit-code log folder (Linux): a link or a folder other users can change on the way to
// kt/bin/logs stops the log, whether it is there before the folder is made or put there after.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "report/exit_code_log.h"
#include "support/files.h"

namespace trevlomax {
namespace {

namespace fs = std::filesystem;

void LinkBinElsewhere(const fs::path& root, const fs::path& elsewhere) {
  fs::remove_all(root / "kt/bin");
  fs::create_directory_symlink(elsewhere, root / "kt/bin");
}

void OpenKtToEveryone(const fs::path& root, const fs::path&) { ::chmod((root / "kt").c_str(), 0777); }

TEST(ExitCodeLogFolder, ALinkOrAFolderOthersCanChangeOnTheWayIsRefused) {
  struct Row {
    std::string name;
    void (*plant)(const fs::path& root, const fs::path& elsewhere);
    bool afterPrepare;  // planted between making the folder and opening the file
    std::string refused;  // the component named
    std::string reason;
  };
  const Row rows[] = {
      {"link_before", LinkBinElsewhere, false, "kt/bin", "it is a symbolic link"},
      {"link_after", LinkBinElsewhere, true, "kt/bin", "it is a symbolic link"},
      {"writable_before", OpenKtToEveryone, false, "kt", "writable by other users"},
      {"writable_after", OpenKtToEveryone, true, "kt", "writable by other users"},
  };
  for (const Row& r : rows) {
    const fs::path base = testing::FreshDir("exit_code_log_folder/" + r.name);
    const fs::path root = base / "root";
    const fs::path elsewhere = base / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(root / "kt/bin");
    const fs::path folder = ExitCodeLogFolder(root);
    std::string error;
    const std::string expected = "cannot create the folder " + (root / r.refused).string() + ": " + r.reason;
    if (r.afterPrepare) {
      ASSERT_TRUE(ExitCodeLog::PrepareFolder(folder, error)) << error;
      r.plant(root, elsewhere);
      fs::create_directory(elsewhere / "logs");  // what a link would need to be followed
    } else {
      r.plant(root, elsewhere);
      EXPECT_FALSE(ExitCodeLog::PrepareFolder(folder, error)) << r.name;
      EXPECT_EQ(error, expected) << r.name;
    }
    ExitCodeLog log;
    EXPECT_FALSE(log.OpenLogFile(folder, error)) << r.name;
    EXPECT_EQ(error, expected) << r.name;
    EXPECT_TRUE(log.Write(5)) << "nothing open, nothing to write";
    EXPECT_FALSE(fs::exists(elsewhere / "logs/cpeExitCode.txt")) << r.name;
    EXPECT_FALSE(fs::exists(root / "kt/bin/logs/cpeExitCode.txt")) << r.name;
  }
}

}  // namespace
}  // namespace trevlomax
