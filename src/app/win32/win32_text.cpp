/*
 * Converts between the program's UTF-8 and Windows UTF-16 and turns system error codes into UTF-8
 * text. Each conversion first asks for the needed length, then converts into a buffer of that
 * size.
 */
#include "app/win32/win32_text.h"

#include <windows.h>

namespace trevlomax {

std::wstring Widen(const std::string& utf8) {
  // Empty input is returned at once; a zero length is not passed to the converter.
  if (utf8.empty()) return {};
  // The first call only measures; if it fails n is 0 and the result is empty.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string SystemErrorText(uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The buffer is allocated by FormatMessageW and freed with LocalFree.
  std::wstring message = n > 0 && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  // Trailing newlines, carriage returns, spaces and full stops are dropped, so a message ending
  // ".\r\n" fits inside a longer sentence.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                              message.back() == L'.'))
    message.pop_back();
  // An unknown code gives, e.g., "Windows error 87".
  if (message.empty()) return "Windows error " + std::to_string(code);
  return Narrow(message);
}

}  // namespace trevlomax
