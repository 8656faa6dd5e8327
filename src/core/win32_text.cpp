/*
 * Converts between the program's UTF-8 strings and the wide strings of Windows calls through the
 * shared UTF-16 routines, and turns a system error code into one line of UTF-8 text.
 */
#include "core/win32_text.h"

#include <windows.h>

#include "core/utf16.h"

namespace trevlomax {

// Widen and Narrow copy units one for one between char16_t and wchar_t, which loses nothing only
// because both are the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::wstring Widen(const std::string& utf8) {
  const std::u16string u = Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(const std::wstring& utf16) { return Utf16ToUtf8(std::u16string(utf16.begin(), utf16.end())); }

std::string SystemErrorText(uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n > 0 && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  // Trailing line ends, spaces and full stops are trimmed so the text fits inside a sentence:
  // "text.\r\n" becomes "text".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                              message.back() == L'.'))
    message.pop_back();
  // An unknown code, or a text made only of trimmed characters, yields for example "Windows error
  // 1234".
  if (message.empty()) return "Windows error " + std::to_string(code);
  return Narrow(message);
}

}  // namespace trevlomax
