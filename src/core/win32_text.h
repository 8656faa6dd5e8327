#pragma once
// UTF-8 (the program's texts) to and from UTF-16 (the wide Windows calls; bytes that are not
// UTF-8 become U+FFFD), and the system's own text for an error code.
#include <cstdint>
#include <string>

namespace trevlomax {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
// FormatMessage's text for a GetLastError() code, without the trailing line end.
std::string SystemErrorText(uint32_t code);

}  // namespace trevlomax
