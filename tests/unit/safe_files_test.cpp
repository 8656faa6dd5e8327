// Writing and reading files where other users can write: no link followed, no other user's file
// reused, explicit modes, regular files only, size limits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "app/safe_files.h"
#include "support/run_process.h"

namespace trevlomax {
namespace {

namespace fs = std::filesystem;
using testing::FreshDir;
using testing::Slurp;

// The owner that chown gives to kOtherUsersFile plants, so the planted file belongs to a user
// other than the root that runs the test.
constexpr uid_t kNobody = 65534;

// lstat reports on a link itself, not on its target. The mask 07777 keeps the permission, setuid,
// setgid and sticky bits and drops the file type bits: a regular file with st_mode 0100644 gives
// 0644.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// What someone else planted at the name the tool writes to.
enum class Plant { kLinkToVictim, kDanglingLink, kOtherUsersFile, kHardLinkToVictim, kFifo, kDirectory };

// Pairs each plant with the text that the refusal must contain.
struct PlantCase {
  Plant plant;
  std::string reason;  // in the refusal
};

// Both kinds of symbolic link share one reason, and so do the FIFO and the directory.
const PlantCase kPlants[] = {
    {Plant::kLinkToVictim, "symbolic link"},
    {Plant::kDanglingLink, "symbolic link"},
    {Plant::kOtherUsersFile, "owned by another user"},
    {Plant::kHardLinkToVictim, "hard links"},
    {Plant::kFifo, "not a regular file"},
    {Plant::kDirectory, "not a regular file"},
};

// A world-writable directory (sticky or not) holding `name` planted as asked; the victim lies
// outside it.
void PlantAt(const fs::path& dir, const fs::path& victim, const std::string& name, Plant plant) {
  const fs::path at = dir / name;
  switch (plant) {
    case Plant::kLinkToVictim:
      fs::create_symlink(victim, at);
      break;
    case Plant::kDanglingLink:
      // The dangling link points at base/created-through-link, which does not exist yet.
      // ExpectVictimUntouched checks that it still does not exist, so a write through the link
      // would be caught.
      fs::create_symlink(victim.parent_path() / "created-through-link", at);
      break;
    case Plant::kOtherUsersFile:
      std::ofstream(at) << "theirs";
      // chown needs root, which is why SetUp skips the suite for other users. An ASSERT here
      // returns only from PlantAt.
      ASSERT_EQ(::chown(at.c_str(), kNobody, kNobody), 0);
      break;
    case Plant::kHardLinkToVictim:
      // A hard link shares the victim's inode, so any write through this name would change the
      // victim's "precious" content.
      fs::create_hard_link(victim, at);
      break;
    case Plant::kFifo:
      // A FIFO with no reader, where an open for writing that waits for a reader would hang.
      ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
      break;
    case Plant::kDirectory:
      fs::create_directory(at);
      break;
  }
}

// Parameterised by the shared directory's mode, which is either sticky 01777 or plain 0777.
class PlantedTargets : public ::testing::TestWithParam<mode_t> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root (files of another user)";
    // Each mode gets its own base, so the two instantiations never share files.
    base_ = FreshDir("safe_files_" + std::to_string(GetParam()));
    victim_ = base_ / "victim";
    std::ofstream(victim_) << "precious";
  }
  // A fresh world-writable directory for one planted case.
  fs::path Shared(const std::string& name) {
    const fs::path dir = base_ / name;
    fs::create_directory(dir);
    ::chmod(dir.c_str(), GetParam());
    return dir;
  }
  void ExpectVictimUntouched() {
    EXPECT_EQ(Slurp(victim_), "precious");
    EXPECT_FALSE(fs::exists(base_ / "created-through-link"));
  }
  fs::path base_, victim_;
};

TEST_P(PlantedTargets, OpeningForWritingRefusesEveryPlantAndNamesPathAndReason) {
  // Every write mode is crossed with every plant, and each pair gets its own directory named by
  // the two enum values. For example, kFifo adds the suffix "_4".
  for (const WriteOpen how : {WriteOpen::kEmpty, WriteOpen::kAppend}) {
    for (const PlantCase& c : kPlants) {
      const fs::path dir = Shared("open_" + std::to_string(static_cast<int>(how)) + "_" +
                                  std::to_string(static_cast<int>(c.plant)));
      PlantAt(dir, victim_, "outfile", c.plant);
      std::string error;
      const std::string path = (dir / "outfile").string();
      const int fd = OpenForWriting(path, how, error);
      EXPECT_LT(fd, 0) << c.reason;
      // If a plant was wrongly accepted, the descriptor is closed so that it does not leak into
      // later cases.
      if (fd >= 0) ::close(fd);
      EXPECT_NE(error.find(path), std::string::npos) << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      ExpectVictimUntouched();
    }
  }
}

TEST_P(PlantedTargets, ReplacingPutsAFreshFileInPlaceOfALinkAndNeverWritesThrough) {
  // kDirectory is left out because replacing a directory must fail, and it has its own test below.
  for (const Plant plant : {Plant::kLinkToVictim, Plant::kDanglingLink, Plant::kOtherUsersFile,
                            Plant::kHardLinkToVictim, Plant::kFifo}) {
    const fs::path dir = Shared("replace_" + std::to_string(static_cast<int>(plant)));
    PlantAt(dir, victim_, "out.pkg", plant);
    std::string error;
    // Afterward, the name must be a regular file (symlink_status does not follow links) holding
    // "new". The victim must be unchanged, and the directory must hold exactly one entry, so no
    // temporary file remains.
    ASSERT_TRUE(ReplaceFile((dir / "out.pkg").string(), "new", 3, kFileMode, error)) << error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out.pkg")));
    EXPECT_EQ(Slurp(dir / "out.pkg"), "new");
    ExpectVictimUntouched();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a temporary stayed";
  }
}

// Names the two instantiations Sticky and NotSticky after the directory mode.
INSTANTIATE_TEST_SUITE_P(WorldWritable, PlantedTargets, ::testing::Values(01777, 0777),
                         [](const auto& info) { return info.param == 01777 ? "Sticky" : "NotSticky"; });

// Sets a umask for one test and puts the old one back.
struct Umask {
  // ::umask returns the previous mask, which is kept so the destructor can restore it.
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

TEST(SafeFiles, ModesAreExplicitWhateverTheUmask) {
  const fs::path dir = FreshDir("safe_files_modes");
  // A 077 umask would clear the group and other bits of anything created with default modes. The
  // expected 0644 and 0755 below show that each mode is set explicitly, including at every
  // directory level.
  Umask strict(077);
  std::string error;
  const int fd = OpenForWriting((dir / "outfile").string(), WriteOpen::kEmpty, error);
  ASSERT_GE(fd, 0) << error;
  ::close(fd);
  EXPECT_EQ(ModeOf(dir / "outfile"), 0644u);
  ASSERT_TRUE(ReplaceFile((dir / "tool").string(), "x", 1, kExecutableMode, error)) << error;
  EXPECT_EQ(ModeOf(dir / "tool"), 0755u);
  ASSERT_TRUE(MakeDirectories((dir / "kt/bin/logs").string(), error)) << error;
  for (const char* sub : {"kt", "kt/bin", "kt/bin/logs"}) EXPECT_EQ(ModeOf(dir / sub), 0755u) << sub;
}

// kAppend keeps "old\n" and adds "more\n" after it, while kEmpty truncates the same file to
// nothing.
TEST(SafeFiles, OwnRegularFileIsEmptiedOrAppendedTo) {
  const fs::path dir = FreshDir("safe_files_own");
  const std::string path = (dir / "trace.txt").string();
  std::ofstream(path) << "old\n";
  std::string error;
  int fd = OpenForWriting(path, WriteOpen::kAppend, error);
  ASSERT_GE(fd, 0) << error;
  ASSERT_TRUE(WriteAll(fd, "more\n", 5, path, error));
  ::close(fd);
  EXPECT_EQ(Slurp(path), "old\nmore\n");
  fd = OpenForWriting(path, WriteOpen::kEmpty, error);
  ASSERT_GE(fd, 0) << error;
  ::close(fd);
  EXPECT_EQ(Slurp(path), "");
}

TEST(SafeFiles, ReplacingADirectoryFailsAndLeavesNoTemporary) {
  const fs::path dir = FreshDir("safe_files_replace_dir");
  fs::create_directory(dir / "target");
  std::string error;
  EXPECT_FALSE(ReplaceFile((dir / "target").string(), "x", 1, kFileMode, error));
  EXPECT_NE(error.find((dir / "target").string()), std::string::npos) << error;
  // The target directory must still be the only entry, with no temporary left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(SafeFiles, FailedWritesAreReported) {
  // Writes to /dev/full fail for lack of space. fputs only fills the stream's buffer, so the
  // failure shows up at close, and CloseChecked must report it with the path.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::fputs("0 \n", full);
  std::string error;
  EXPECT_FALSE(CloseChecked(full, "/dev/full", error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(WriteAll(fd, "x", 1, "/dev/full", error));
  ::close(fd);
}

TEST(SafeFiles, ReadingTakesRegularFilesUpToTheLimitWithoutBlocking) {
  const fs::path dir = FreshDir("safe_files_read");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: opening it would block
  std::ofstream(dir / "four") << "1234";
  struct Row {
    std::string path;
    size_t limit;
    std::string reason;  // empty: read
  };
  // Rows that name a reason must fail with the path and that text in the error. The directory, the
  // FIFO, /dev/zero and the two /proc files must all be refused as not regular. The 4-byte file is
  // refused at a limit of 3 and read at 4, so the limit includes its own value.
  const Row rows[] = {
      {dir.string(), 100, "not a regular file"},
      {(dir / "fifo").string(), 100, "not a regular file"},
      {"/dev/zero", 100, "not a regular file"},
      {"/proc/self/status", 100000, "not a regular file"},
      {"/proc/self/mem", 100000, "not a regular file"},
      {(dir / "missing").string(), 100, "No such file"},
      {(dir / "four").string(), 3, "too large"},
      {(dir / "four").string(), 4, ""},
  };
  for (const Row& r : rows) {
    std::string error;
    const auto data = ReadRegularFile(r.path, r.limit, error);
    if (r.reason.empty()) {
      ASSERT_TRUE(data) << error;
      EXPECT_EQ(std::string(data->begin(), data->end()), "1234");
    } else {
      EXPECT_FALSE(data) << r.path;
      EXPECT_NE(error.find(r.path), std::string::npos) << error;
      EXPECT_NE(error.find(r.reason), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace trevlomax
