/*
 * CHECK and CHECK_EQ pass the condition's source text, __FILE__ and __LINE__ to Check or
 * CheckEqual, which on failure bump one shared counter and print to stderr; Shown turns each side
 * into printable text.
 */
#pragma once
// The few checks a Windows test program needs: each failure is printed with its place, and
// the program's result is the number of failures.
#include <cstdio>
#include <sstream>
#include <string>

namespace trevlomax::testing {

// A function-local static, so every file including this header counts into the same counter.
inline int& Failures() {
  static int failures = 0;
  return failures;
}

inline std::string Shown(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c == L'\n') {
      out += "\\n";
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      out += "\\u" + std::to_string(static_cast<unsigned>(c));
    }
  }
  return out;
}
inline std::string Shown(const wchar_t* text) { return Shown(std::wstring(text)); }
// Anything else goes through operator<<, so a type needs one to be checked with CHECK_EQ.
template <typename T>
std::string Shown(const T& value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

template <typename A, typename B>
void CheckEqual(const A& actual, const B& expected, const char* what, const char* file, int line) {
  if (actual == expected) return;
  ++Failures();
  std::fprintf(stderr, "%s:%d: %s: got %s, expected %s\n", file, line, what, Shown(actual).c_str(),
               Shown(expected).c_str());
}

inline void Check(bool ok, const char* what, const char* file, int line) {
  if (ok) return;
  ++Failures();
  std::fprintf(stderr, "%s:%d: failed: %s\n", file, line, what);
}

}  // namespace trevlomax::testing

#define CHECK(cond) ::trevlomax::testing::Check((cond), #cond, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected) \
  ::trevlomax::testing::CheckEqual((actual), (expected), #actual, __FILE__, __LINE__)
