// Windows under wine (or Windows): the single-instance mutex against a name another program took
// first, and the folder walk against what it meets on the disk. Junctions need the file system's
// help to make and are planted from outside in scripts/test-windows.sh; their decisions are in
// tests/unit/win32_access_test.cpp.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <filesystem>
#include <string>

#include "app/application_instance.h"
#include "os/safe_files.h"
#include "support/files.h"

namespace trevlomax::testing {
namespace {

namespace fs = std::filesystem;

// The name InstanceLock(dir, ApplicationInstance()) takes (its lock directory separates test runs).
std::wstring MutexNameFor(const fs::path& dir) {
  std::wstring extra = dir.wstring();
  for (wchar_t& c : extra)
    if (c == L'\\' || c == L'/' || c == L':') c = L'_';
  return L"Global\\VXN Osmira " + extra;
}

// A mutex of that name made first with the given security descriptor; null when this system
// lets nobody set it (Windows refuses an owner the token does not hold).
HANDLE Squat(const fs::path& dir, const wchar_t* descriptorText) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptorText, SDDL_REVISION_1, &descriptor, nullptr))
    return nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE mutex = CreateMutexW(&attributes, FALSE, MutexNameFor(dir).c_str());
  LocalFree(descriptor);
  return mutex;
}

struct SquatCase {
  const char* name;
  const wchar_t* descriptor;
  const char* said;  // in the error
};

class TakenInstanceName : public ::testing::TestWithParam<SquatCase> {};

// Not "another copy is running" (which ends with 0): the run must stop as failed.
TEST_P(TakenInstanceName, IsAFailureNamingIt) {
  const fs::path dir = FreshDir(std::string("squat/") + GetParam().name);
  HANDLE squatter = Squat(dir, GetParam().descriptor);
  if (!squatter) GTEST_SKIP() << "this system does not let the test make such a mutex";
  InstanceLock lock(dir, ApplicationInstance());
  std::string error;
  EXPECT_EQ(lock.Acquire(error), InstanceLock::Outcome::kFailed);
  EXPECT_FALSE(lock.Held());
  EXPECT_NE(error.find("was made by another program"), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().said), std::string::npos) << error;
  CloseHandle(squatter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TakenInstanceName,
    ::testing::Values(
        // Open to everybody, owned by an account that is not the administrators'.
        SquatCase{"OpenToAllOwnedByGuests", L"O:BGD:(A;;GA;;;WD)", "it is owned by"},
        // Nobody may open it, administrators included.
        SquatCase{"ClosedToAll", L"O:BAD:P", "administrators may not open it"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstanceName, ACopysMutexIsBusyAndFreedWithIt) {
  const fs::path dir = FreshDir("squat/copy");
  std::string error;
  {
    InstanceLock first(dir, ApplicationInstance());
    ASSERT_EQ(first.Acquire(error), InstanceLock::Outcome::kHeld) << error;
    InstanceLock second(dir, ApplicationInstance());
    EXPECT_EQ(second.Acquire(error), InstanceLock::Outcome::kBusy) << error;
  }
  InstanceLock third(dir, ApplicationInstance());
  EXPECT_EQ(third.Acquire(error), InstanceLock::Outcome::kHeld) << error;
}

TEST(FolderWalkOnDisk, MakesMissingFoldersAndRefusesAFileOnTheWay) {
  const fs::path dir = FreshDir("walk");
  std::string error;
  const fs::path logs = dir / "kt" / "bin" / "logs";
  EXPECT_TRUE(MakeDirectories(logs.string(), error)) << error;
  EXPECT_TRUE(fs::is_directory(logs));
  // Again, over what exists.
  EXPECT_TRUE(MakeDirectories(logs.string(), error)) << error;

  const fs::path blocked = dir / "blocked";
  fs::create_directories(blocked);
  WriteText(blocked / "bin", "not a folder");
  EXPECT_FALSE(MakeDirectories((blocked / "bin" / "logs").string(), error));
  EXPECT_NE(error.find((blocked / "bin").string() + ": not a folder"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(blocked / "bin" / "logs"));
}

}  // namespace
}  // namespace trevlomax::testing
