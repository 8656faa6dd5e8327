#pragma once
// UTF-8 to UTF-16 and back, for a toolkit whose texts are UTF-16 (the Windows window). A byte
// sequence that is not UTF-8, and a lone surrogate, come out as U+FFFD, one per bad unit.
#include <string>
#include <string_view>

namespace trevlomax {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace trevlomax
