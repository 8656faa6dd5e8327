// Writing and reading files where other users can write: no link followed, no other user's file
// reused, explicit modes, regular files only, size limits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

#include "os/safe_files.h"
#include "support/run_process.h"

namespace trevlomax {
namespace {

namespace fs = std::filesystem;
using testing::FreshDir;
using testing::Slurp;

// The uid given to planted files and folders to make them another user's. chown to it needs root,
// which is why those tests skip for other users.
constexpr uid_t kNobody = 65534;

// lstat reports a link's own mode, not its target's. The 07777 mask keeps the permission, setuid,
// setgid and sticky bits and drops the file type.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// What someone else planted at the name the tool writes to.
enum class Plant { kLinkToVictim, kDanglingLink, kOtherUsersFile, kHardLinkToVictim, kFifo, kDirectory };

struct PlantCase {
  Plant plant;
  std::string reason;  // in the refusal
};

// For each kind of plant, the words that OpenForWriting's error must contain. Both link kinds
// share one reason, and so do the FIFO and the directory.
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
      // The dangling link points to a name next to the victim. ExpectVictimUntouched checks that
      // this name never appears, which catches a write that followed the link and created its
      // target.
      fs::create_symlink(victim.parent_path() / "created-through-link", at);
      break;
    case Plant::kOtherUsersFile:
      std::ofstream(at) << "theirs";
      // Needs root; SetUp has already skipped otherwise.
      ASSERT_EQ(::chown(at.c_str(), kNobody, kNobody), 0);
      break;
    case Plant::kHardLinkToVictim:
      // A hard link shares the victim's inode, so any write made in place through this name would
      // change the victim's contents.
      fs::create_hard_link(victim, at);
      break;
    case Plant::kFifo:
      // No reader is ever opened on this FIFO.
      ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
      break;
    case Plant::kDirectory:
      fs::create_directory(at);
      break;
  }
}

// The parameter is the mode of the shared directory, sticky (01777) or not (0777), so every plant
// is tried under both.
class PlantedTargets : public ::testing::TestWithParam<mode_t> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root (files of another user)";
    // The directory name includes the parameter, so the two instances do not share files.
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
  // Two open modes times six plants gives twelve cases; each gets a fresh directory, because a
  // plant takes up the name.
  for (const WriteOpen how : {WriteOpen::kEmpty, WriteOpen::kAppend}) {
    for (const PlantCase& c : kPlants) {
      const fs::path dir = Shared("open_" + std::to_string(static_cast<int>(how)) + "_" +
                                  std::to_string(static_cast<int>(c.plant)));
      PlantAt(dir, victim_, "outfile", c.plant);
      std::string error;
      const std::string path = (dir / "outfile").string();
      const int fd = OpenForWriting(path, how, error);
      // If a plant were wrongly opened, its descriptor is closed so that it does not leak into the
      // later cases.
      EXPECT_LT(fd, 0) << c.reason;
      if (fd >= 0) ::close(fd);
      EXPECT_NE(error.find(path), std::string::npos) << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      ExpectVictimUntouched();
    }
  }
}

TEST_P(PlantedTargets, ReplacingTakesOnlyARegularFileAndNeverWritesThrough) {
  // The expected reasons differ from the open test. The other user's file and the hard link count
  // as replaced, so the replacement must put a new file at the name, and the victim keeps
  // "precious".
  const PlantCase cases[] = {
      {Plant::kLinkToVictim, "it is a symbolic link"},
      {Plant::kDanglingLink, "it is a symbolic link"},
      {Plant::kOtherUsersFile, ""},    // replaced: the new file is ours
      {Plant::kHardLinkToVictim, ""},  // replaced: the victim keeps its contents
      {Plant::kFifo, "nobody is reading the FIFO"},
      {Plant::kDirectory, "it is a directory"},
  };
  for (const PlantCase& c : cases) {
    const fs::path dir = Shared("replace_" + std::to_string(static_cast<int>(c.plant)));
    PlantAt(dir, victim_, "out.pkg", c.plant);
    const std::string path = (dir / "out.pkg").string();
    std::string error;
    const bool written = ReplaceFile(path, "new", 3, kFileMode, error);
    if (c.reason.empty()) {
      ASSERT_TRUE(written) << error;
      // symlink_status does not follow links, so a link left at the name would not count as a
      // regular file.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out.pkg")));
      EXPECT_EQ(Slurp(dir / "out.pkg"), "new");
    } else {
      EXPECT_FALSE(written) << c.reason;
      EXPECT_EQ(error, "cannot write " + path + ": " + c.reason);
    }
    ExpectVictimUntouched();
    // Only out.pkg may remain, whether it is the plant or its replacement; a second entry means a
    // temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a temporary stayed";
  }
}

INSTANTIATE_TEST_SUITE_P(WorldWritable, PlantedTargets, ::testing::Values(01777, 0777),
                         [](const auto& info) { return info.param == 01777 ? "Sticky" : "NotSticky"; });

// Sets a umask for one test and puts the old one back.
struct Umask {
  // umask returns the previous mask, which the destructor puts back even when an ASSERT leaves the
  // test early.
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

TEST(SafeFiles, ModesAreExplicitWhateverTheUmask) {
  const fs::path dir = FreshDir("safe_files_modes");
  // A 077 umask would strip the group and other bits from any mode that was left to it. The 0644
  // and 0755 results below therefore show that the modes are set regardless of the umask.
  Umask strict(077);
  std::string error;
  const int fd = OpenForWriting((dir / "outfile").string(), WriteOpen::kEmpty, error);
  ASSERT_GE(fd, 0) << error;
  ::close(fd);
  EXPECT_EQ(ModeOf(dir / "outfile"), 0644u);
  ASSERT_TRUE(ReplaceFile((dir / "tool").string(), "x", 1, kExecutableMode, error)) << error;
  EXPECT_EQ(ModeOf(dir / "tool"), 0755u);
  // All three missing levels are created, and each is checked for 0755.
  ASSERT_TRUE(MakeDirectories((dir / "kt/bin/logs").string(), error)) << error;
  for (const char* sub : {"kt", "kt/bin", "kt/bin/logs"}) EXPECT_EQ(ModeOf(dir / sub), 0755u) << sub;
}

TEST(SafeFiles, OwnRegularFileIsEmptiedOrAppendedTo) {
  const fs::path dir = FreshDir("safe_files_own");
  const std::string path = (dir / "trace.txt").string();
  // The old content tells the two modes apart: append keeps it, and kEmpty truncates it to
  // nothing.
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
  // Only "target" remains, so no temporary file was left next to the directory it failed to
  // replace.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// What is at the output's name decides: a FIFO someone reads and a character device are written
// in place and stay what they were; anything but a regular file is refused, naming what it is.
TEST(SafeFiles, ReplacingWritesIntoAStreamNodeAndRefusesOtherNodes) {
  const fs::path dir = FreshDir("safe_files_replace_nodes");
  std::string error;

  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The reader is opened without blocking, before the write, so the FIFO has a reader and
  // ReplaceFile writes into it.
  const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(ReplaceFile((dir / "fifo").string(), "new", 3, kFileMode, error)) << error;
  // got is zero-filled and larger than the three bytes read, so the string built from it ends
  // right after "new".
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_EQ(std::string(got), "new");
  ::close(reader);
  // Afterwards the name is still the FIFO, not a regular file that replaced it.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "fifo")));

  struct stat before {};
  ASSERT_EQ(::lstat("/dev/null", &before), 0);
  ASSERT_TRUE(ReplaceFile("/dev/null", "x", 1, kFileMode, error)) << error;
  struct stat after {};
  ASSERT_EQ(::lstat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  // The device number and inode are the same before and after, so /dev/null was written to in
  // place and not replaced.
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);

  fs::create_symlink("/dev/null", dir / "link-to-null");
  fs::create_directory(dir / "folder");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir / "socket").string();
  // The path and its terminating zero must fit in sun_path. address is zero-initialized, so the
  // copy leaves the terminator in place.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  // bind creates the socket node at socketPath, and this node becomes one of the refused rows.
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Row {
    std::string name;
    std::string reason;
  };
  std::vector<Row> rows = {{"link-to-null", "it is a symbolic link"},
                           {"folder", "it is a directory"},
                           {"socket", "it is a socket"}};
  // Only root may make a device node; the loop device's numbers, never opened.
  if (::mknod((dir / "block").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0) rows.push_back({"block", "it is a block device"});
  for (const Row& r : rows) {
    const std::string path = (dir / r.name).string();
    struct stat was {};
    ASSERT_EQ(::lstat(path.c_str(), &was), 0) << path;
    EXPECT_FALSE(ReplaceFile(path, "new", 3, kFileMode, error)) << r.name;
    EXPECT_EQ(error, "cannot write " + path + ": " + r.reason);
    struct stat is {};
    ASSERT_EQ(::lstat(path.c_str(), &is), 0) << path;
    // The inode is the same after the refused call, so the node was neither written through nor
    // replaced by a new file.
    EXPECT_EQ(is.st_ino, was.st_ino) << r.name << " was replaced";
  }
  ::close(sock);
  const size_t expected = rows.size() + 1;  // the FIFO and each row's node, no temporary
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())), expected);
}

// The log folder's way from "/": no component may be a link, and none may be open to other
// users' changes; /tmp-like folders (sticky) may be passed through, never written into.
TEST(SafeFiles, FoldersAreReachedWithoutLinksOrFoldersOthersCanChange) {
  struct Row {
    std::string name;
    std::string at;       // the component made unusable, under the case's root
    std::string reason;   // empty: the folder is made
    // Each row's plant prepares root, using elsewhere as the target of any link.
    std::function<void(const fs::path& root, const fs::path& elsewhere)> plant;
  };
  // Builds a plant that creates root/sub and then sets its exact mode, since create_directories
  // leaves the mode to the umask.
  auto chmodAt = [](const std::string& sub, mode_t mode) {
    return [sub, mode](const fs::path& root, const fs::path&) {
      fs::create_directories(root / sub);
      ASSERT_EQ(::chmod((root / sub).c_str(), mode), 0);
    };
  };
  // The rows show the rule: a sticky folder in the middle may be passed through, but one at the
  // end is refused; a group-writable folder at 0775 is refused, and a private one at 0700 is
  // accepted.
  const Row rows[] = {
      {"link_in_between", "kt/bin", "it is a symbolic link",
       [](const fs::path& root, const fs::path& elsewhere) {
         fs::create_directories(root / "kt");
         fs::create_directory_symlink(elsewhere, root / "kt/bin");
       }},
      {"link_at_the_end", "kt/bin/logs", "it is a symbolic link",
       [](const fs::path& root, const fs::path& elsewhere) {
         fs::create_directories(root / "kt/bin");
         fs::create_directory_symlink(elsewhere, root / "kt/bin/logs");
       }},
      {"file_in_between", "kt", "not a directory", [](const fs::path& root, const fs::path&) {
         fs::create_directories(root);
         std::ofstream(root / "kt") << "x";
       }},
      {"world_writable_in_between", "kt", "writable by other users", chmodAt("kt", 0777)},
      {"group_writable_in_between", "kt/bin", "writable by other users", chmodAt("kt/bin", 0775)},
      {"sticky_in_between", "", "", chmodAt("kt", 01777)},
      {"sticky_at_the_end", "kt/bin/logs", "writable by other users", chmodAt("kt/bin/logs", 01777)},
      {"own_at_the_end", "", "", chmodAt("kt/bin/logs", 0700)},
  };
  for (const Row& r : rows) {
    // Each row gets a fresh base, so the plants of one row never affect another.
    const fs::path base = FreshDir("safe_files_folders/" + r.name);
    const fs::path root = base / "root";
    const fs::path elsewhere = base / "elsewhere";
    fs::create_directory(elsewhere);
    r.plant(root, elsewhere);
    const std::string folder = (root / "kt/bin/logs").string();
    std::string error;
    const bool made = MakeDirectories(folder, error);
    // OpenStreamInFolder runs even when MakeDirectories has failed. Its error overwrites the first
    // one, so the check below requires the open to refuse with the same folder message.
    std::FILE* file = OpenStreamInFolder(folder, "cpeExitCode.txt", WriteOpen::kEmpty, error);
    if (r.reason.empty()) {
      EXPECT_TRUE(made) << r.name << ": " << error;
      EXPECT_NE(file, nullptr) << r.name << ": " << error;
      EXPECT_TRUE(fs::is_regular_file(root / "kt/bin/logs/cpeExitCode.txt")) << r.name;
    } else {
      EXPECT_FALSE(made) << r.name;
      EXPECT_EQ(file, nullptr) << r.name;
      // r.at is the first component on the way that cannot be used, and the error must name
      // exactly that component.
      EXPECT_EQ(error, "cannot create the folder " + (root / r.at).string() + ": " + r.reason) << r.name;
    }
    if (file) std::fclose(file);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << r.name << ": something was made where the link points";
  }
}

TEST(SafeFiles, FoldersOfAnotherUserAreNotPassedThroughNorWrittenInto) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (a folder of another user)";
  const fs::path root = FreshDir("safe_files_folders_other_user");
  fs::create_directories(root / "theirs");
  ASSERT_EQ(::chown((root / "theirs").c_str(), kNobody, kNobody), 0);
  // A folder below theirs and theirs itself are both refused, and in both cases the error names
  // theirs.
  for (const char* folder : {"theirs/logs", "theirs"}) {
    std::string error;
    EXPECT_FALSE(MakeDirectories((root / folder).string(), error)) << folder;
    EXPECT_EQ(error, "cannot create the folder " + (root / "theirs").string() + ": owned by another user");
  }
  // Nothing was made inside the other user's folder.
  EXPECT_TRUE(fs::is_empty(root / "theirs"));
}

TEST(SafeFiles, FailedWritesAreReported) {
  // Writes to /dev/full fail with ENOSPC. fputs is buffered, so the failure only shows when the
  // stream is flushed at close, and CloseChecked must report it.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::fputs("0 \n", full);
  std::string error;
  EXPECT_FALSE(CloseChecked(full, "/dev/full", error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  // An unbuffered write fails at once, and WriteAll must return false for it.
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
  // The limit is inclusive: the four-byte file is too large at a limit of 3 and is read at 4. The
  // /proc entries are refused with the same reason as devices.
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
      // A refusal must name both the path and the reason.
      EXPECT_NE(error.find(r.path), std::string::npos) << error;
      EXPECT_NE(error.find(r.reason), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace trevlomax
