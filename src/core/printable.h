#pragma once
// Text that comes from a drive (INQUIRY names and revisions) is bytes the drive chose: an ESC
// sequence in a product name would reach the terminal, a log or a script as a command. It is
// shown with every byte outside printable ASCII made visible instead.
#include <string>
#include <string_view>

namespace trevlomax {

// For terminals, logs and JSON: a byte outside 0x20..0x7E becomes "\xHH", and a backslash "\\",
// so that the escaped text cannot be mistaken for the drive's own.
std::string EscapedDriveText(std::string_view bytes);

// For windows: a byte outside 0x20..0x7E becomes U+FFFD (UTF-8), the usual sign of a byte that
// has no character.
std::string ReplacedDriveText(std::string_view bytes);

}  // namespace trevlomax
