#pragma once
// Files for tests: a fresh folder per test under the build's test folder, whole-file reads and
// writes in binary.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace trevlomax::testing {

// A line of the exit-code log as the platform writes text files: "%d \n", CR LF on Windows.
inline std::string ExitCodeLine(int code) {
#ifdef _WIN32
  return std::to_string(code) + " \r\n";
#else
  return std::to_string(code) + " \n";
#endif
}

// A fresh, empty directory for one test (`name` may hold a sub-folder: "run/silent").
inline std::filesystem::path FreshDir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(TREVLOMAX_TEST_TMP) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The whole file; empty when it cannot be read.
inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace trevlomax::testing
