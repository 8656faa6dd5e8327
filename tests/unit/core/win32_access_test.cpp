// Windows' access decisions: whose entries are trusted, how a folder path is split and walked
// (made where missing, never through a junction, never below another user's folder), and what
// an existing single-instance mutex means.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/win32_access.h"

namespace trevlomax::win32_access {
namespace {

// The ending of every owner refusal, which names the three owners that EntryRefusal accepts.
const char* const kOwnerText = ", not by the Administrators group, the system or the user running the tool";

// A folder entry with the given owner. The name is the text an owner refusal repeats.
EntryFacts Folder(Owner owner = Owner::kAdministrators, const char* name = "BUILTIN\\Administrators") {
  EntryFacts f;
  f.directory = true;
  f.owner = owner;
  f.ownerName = name;
  return f;
}

struct RefusalCase {
  const char* name;
  EntryFacts facts;
  bool folder;
  std::string refusal;
};

class EntryRefusals : public ::testing::TestWithParam<RefusalCase> {};

// An empty string accepts the entry and anything else is the reason. folder says whether a folder
// or a regular file is expected.
TEST_P(EntryRefusals, ByKindAndOwner) {
  EXPECT_EQ(EntryRefusal(GetParam().facts, GetParam().folder), GetParam().refusal);
}

// A folder marked as a reparse point.
EntryFacts Junction(Owner owner) {
  EntryFacts f = Folder(owner);
  f.reparsePoint = true;
  return f;
}
// The same facts with directory cleared; the name defaults to empty.
EntryFacts File(Owner owner, const char* name = "") {
  EntryFacts f = Folder(owner, name);
  f.directory = false;
  return f;
}

// A junction is refused before its owner is looked at. An unknown owner is named "an unknown
// owner" instead of its empty name, and other owners by their name or SID text.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryRefusals,
    ::testing::Values(
        RefusalCase{"AdministratorsFolder", Folder(Owner::kAdministrators), true, ""},
        RefusalCase{"SystemFolder", Folder(Owner::kSystem, "NT AUTHORITY\\SYSTEM"), true, ""},
        RefusalCase{"OwnFolder", Folder(Owner::kRunningUser, "HOST\\admin"), true, ""},
        RefusalCase{"OtherUsersFolder", Folder(Owner::kOther, "HOST\\guest"), true,
                    std::string("owned by HOST\\guest") + kOwnerText},
        RefusalCase{"UnreadableOwner", Folder(Owner::kUnknown, ""), true,
                    std::string("owned by an unknown owner") + kOwnerText},
        // A junction is refused whoever owns it: it leads elsewhere.
        RefusalCase{"AdministratorsJunction", Junction(Owner::kAdministrators), true,
                    "it is a junction or symbolic link"},
        RefusalCase{"OtherUsersJunction", Junction(Owner::kOther), true, "it is a junction or symbolic link"},
        RefusalCase{"FileWhereAFolderGoes", File(Owner::kAdministrators), true, "not a folder"},
        RefusalCase{"FolderWhereAFileGoes", Folder(Owner::kAdministrators), false, "not a regular file"},
        RefusalCase{"OwnFile", File(Owner::kRunningUser), false, ""},
        RefusalCase{"OtherUsersFile", File(Owner::kOther, "S-1-5-21-1-2-3-1001"), false,
                    std::string("owned by S-1-5-21-1-2-3-1001") + kOwnerText}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
  const char* name;
  std::string path;
  std::string root;
  std::vector<std::string> below;
};

class FolderSplits : public ::testing::TestWithParam<SplitCase> {};

// root is the prefix that is never walked. below lists each folder path from the first part down
// to the whole path.
TEST_P(FolderSplits, RootAndEachFolder) {
  const FolderSteps steps = SplitFolderPath(GetParam().path);
  EXPECT_EQ(steps.root, GetParam().root);
  EXPECT_EQ(steps.below, GetParam().below);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderSplits,
    ::testing::Values(
        SplitCase{"LogFolder", "c:\\kt\\bin\\logs", "c:\\", {"c:\\kt", "c:\\kt\\bin", "c:\\kt\\bin\\logs"}},
        SplitCase{"TrailingAndDoubledSeparators", "c:\\kt\\\\bin\\", "c:\\", {"c:\\kt", "c:\\kt\\\\bin"}},
        SplitCase{"ForwardSlashesKept", "C:/kt/bin", "C:/", {"C:/kt", "C:/kt/bin"}},
        SplitCase{"DriveRelative", "c:kt", "c:", {"c:kt"}},
        SplitCase{"RootOnly", "c:\\", "c:\\", {}},
        SplitCase{"CurrentDriveRoot", "\\kt\\bin", "\\", {"\\kt", "\\kt\\bin"}},
        SplitCase{"Relative", "logs\\.\\today", "", {"logs", "logs\\.\\today"}},
        SplitCase{"Share", "\\\\server\\share\\kt", "\\\\server\\share\\", {"\\\\server\\share\\kt"}},
        SplitCase{"LongPrefix", "\\\\?\\c:\\kt\\bin", "\\\\?\\c:\\", {"\\\\?\\c:\\kt", "\\\\?\\c:\\kt\\bin"}},
        SplitCase{"MixedAsGiven", "/work/tmp\\kt", "/", {"/work", "/work/tmp", "/work/tmp\\kt"}},
        SplitCase{"DotDotKept", "c:\\kt\\..\\x", "c:\\", {"c:\\kt", "c:\\kt\\..", "c:\\kt\\..\\x"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file system as a table: each path's entry, what creating it gives, and what was done.
class FakeFolders : public FolderWalkOps {
 public:
  // What Open reports for each path; a path not listed is not found.
  std::map<std::string, EntryFacts> entries;
  std::map<std::string, uint32_t> openErrors;    // other than "not found"
  std::map<std::string, uint32_t> createErrors;  // CreateFolder fails with it
  std::map<std::string, EntryFacts> madeByOthers;  // appears when CreateFolder is called (a race)
  std::vector<std::string> opened, created;

  // Records every path asked, then answers with the scripted error, the entry, or kPathNotFound.
  std::optional<EntryFacts> Open(const std::string& path, uint32_t& error) override {
    opened.push_back(path);
    if (const auto e = openErrors.find(path); e != openErrors.end()) {
      error = e->second;
      return std::nullopt;
    }
    const auto it = entries.find(path);
    if (it == entries.end()) {
      error = kPathNotFound;
      return std::nullopt;
    }
    return it->second;
  }
  // A path in madeByOthers appears in entries and fails with kAlreadyExists. Otherwise a scripted
  // error fails the call. Otherwise an Administrators-owned folder is made and recorded.
  bool CreateFolder(const std::string& path, uint32_t& error) override {
    if (const auto other = madeByOthers.find(path); other != madeByOthers.end()) {
      entries[path] = other->second;
      error = kAlreadyExists;
      return false;
    }
    if (const auto e = createErrors.find(path); e != createErrors.end()) {
      error = e->second;
      return false;
    }
    created.push_back(path);
    entries[path] = Folder(Owner::kAdministrators);
    return true;
  }
  // The text is only the number, so the expected messages read like "error 5".
  std::string ErrorText(uint32_t error) const override { return "error " + std::to_string(error); }
};

struct WalkCase {
  const char* name;
  std::map<std::string, EntryFacts> entries;
  std::map<std::string, uint32_t> createErrors;
  std::map<std::string, EntryFacts> madeByOthers;
  std::string message;
  std::vector<std::string> created;
};

class FolderWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(FolderWalk, MakesWhatIsMissingAndStopsAtTheFirstRefusal) {
  FakeFolders fs;
  fs.entries = GetParam().entries;
  fs.createErrors = GetParam().createErrors;
  fs.madeByOthers = GetParam().madeByOthers;
  EXPECT_EQ(WalkFolders(fs, "c:\\kt\\bin\\logs"), GetParam().message);
  EXPECT_EQ(fs.created, GetParam().created);
  // The volume's root is never judged.
  for (const std::string& path : fs.opened) EXPECT_NE(path, "c:\\");
}

const std::string kKt = "c:\\kt", kBin = "c:\\kt\\bin", kLogs = "c:\\kt\\bin\\logs";

// When a creation fails with kAlreadyExists, the entry that appeared is judged like any other. A
// junction made in between is refused, and a good folder lets the walk go on to create bin and
// logs.
INSTANTIATE_TEST_SUITE_P(
    Table, FolderWalk,
    ::testing::Values(
        WalkCase{"NothingThere", {}, {}, {}, "", {kKt, kBin, kLogs}},
        WalkCase{"AllThere",
                 {{kKt, Folder(Owner::kSystem)}, {kBin, Folder()}, {kLogs, Folder(Owner::kRunningUser)}},
                 {}, {}, "", {}},
        WalkCase{"OnlyLogsMissing", {{kKt, Folder()}, {kBin, Folder()}}, {}, {}, "", {kLogs}},
        WalkCase{"JunctionAtTheTop", {{kKt, Junction(Owner::kAdministrators)}}, {}, {},
                 "cannot use the folder c:\\kt: it is a junction or symbolic link", {}},
        WalkCase{"JunctionInTheMiddle", {{kKt, Folder()}, {kBin, Junction(Owner::kOther)}}, {}, {},
                 "cannot use the folder c:\\kt\\bin: it is a junction or symbolic link", {}},
        WalkCase{"AnotherUserMadeKt", {{kKt, Folder(Owner::kOther, "HOST\\guest")}}, {}, {},
                 std::string("cannot use the folder c:\\kt: owned by HOST\\guest") + kOwnerText, {}},
        WalkCase{"AnotherUsersLogs", {{kKt, Folder()}, {kBin, Folder()}, {kLogs, Folder(Owner::kOther, "HOST\\x")}},
                 {}, {}, std::string("cannot use the folder c:\\kt\\bin\\logs: owned by HOST\\x") + kOwnerText, {}},
        WalkCase{"FileNamedBin", {{kKt, Folder()}, {kBin, File(Owner::kAdministrators)}}, {}, {},
                 "cannot use the folder c:\\kt\\bin: not a folder", {}},
        WalkCase{"CannotCreate", {{kKt, Folder()}}, {{kBin, kAccessDenied}}, {},
                 "cannot create the folder c:\\kt\\bin: error 5", {}},
        // Made by somebody else between the look and the creation: judged like any other.
        WalkCase{"RaceWithAJunction", {}, {}, {{kKt, Junction(Owner::kOther)}},
                 "cannot use the folder c:\\kt: it is a junction or symbolic link", {}},
        WalkCase{"RaceWithAnotherRun", {}, {}, {{kKt, Folder()}}, "", {kBin, kLogs}}),
    [](const auto& info) { return std::string(info.param.name); });

// An open error other than "not found" stops the walk with a "cannot open" message, and nothing is
// created.
TEST(FolderWalkErrors, AnOpenFailureOtherThanMissingIsNamed) {
  FakeFolders fs;
  fs.entries[kKt] = Folder();
  fs.openErrors[kBin] = kAccessDenied;
  EXPECT_EQ(WalkFolders(fs, kLogs), "cannot open the folder c:\\kt\\bin: error 5");
  EXPECT_TRUE(fs.created.empty());
}

struct MutexCase {
  const char* name;
  MutexAttempt attempt;
  InstanceVerdict verdict;
};

class InstanceMutex : public ::testing::TestWithParam<MutexCase> {};

// JudgeInstanceMutex turns the outcome of creating the single-instance mutex into a verdict.
TEST_P(InstanceMutex, ByOwnerAndAccess) { EXPECT_EQ(JudgeInstanceMutex(GetParam().attempt), GetParam().verdict); }

// A successful attempt with the second flag set, which the Made rows leave clear, for a mutex that
// already existed with this owner.
MutexAttempt Existing(Owner owner, bool elevated = true) { return {true, true, 0, owner, elevated}; }
// A failed attempt with the given error and no owner read.
MutexAttempt Refused(uint32_t error, bool elevated) { return {false, false, error, Owner::kUnknown, elevated}; }

// An existing mutex owned by Administrators, the system or the running user means another copy is
// running (kBusy). Any other or unreadable owner gives kTaken, elevated or not. Access denied
// gives kTaken for an elevated run and kBusyNoAccess otherwise, and any other error gives kFailed.
INSTANTIATE_TEST_SUITE_P(
    Table, InstanceMutex,
    ::testing::Values(
        MutexCase{"Made", {true, false, 0, Owner::kUnknown, true}, InstanceVerdict::kHeld},
        MutexCase{"MadeNotElevated", {true, false, 0, Owner::kUnknown, false}, InstanceVerdict::kHeld},
        MutexCase{"AdministratorsCopy", Existing(Owner::kAdministrators), InstanceVerdict::kBusy},
        MutexCase{"SystemCopy", Existing(Owner::kSystem), InstanceVerdict::kBusy},
        MutexCase{"OwnCopyNotElevated", Existing(Owner::kRunningUser), InstanceVerdict::kBusy},
        MutexCase{"SquattedOpenToAll", Existing(Owner::kOther), InstanceVerdict::kTaken},
        MutexCase{"SquattedOpenToAllNotElevated", Existing(Owner::kOther, false), InstanceVerdict::kTaken},
        MutexCase{"OwnerUnreadable", Existing(Owner::kUnknown), InstanceVerdict::kTaken},
        // A copy's mutex lets administrators in: an elevated run kept out meets somebody else's.
        MutexCase{"DeniedToAdministrators", Refused(kAccessDenied, true), InstanceVerdict::kTaken},
        MutexCase{"DeniedToAStandardRun", Refused(kAccessDenied, false), InstanceVerdict::kBusyNoAccess},
        MutexCase{"OtherError", Refused(87, true), InstanceVerdict::kFailed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevlomax::win32_access
