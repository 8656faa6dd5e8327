/*
 * Turns bytes from a drive into displayable text, either by escaping each non-printable byte as
 * hex or by replacing it with U+FFFD.
 */
#include "core/printable.h"

namespace trevlomax {

namespace {
bool Printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
}  // namespace

std::string EscapedDriveText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // Doubling the backslash first means a drive that sends the literal text \x1b comes out as
    // \\x1b, distinct from an escaped ESC byte.
    if (c == '\\') {
      out += "\\\\";
    } else if (Printable(c)) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string ReplacedDriveText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Each replaced byte grows the output by three bytes, beyond the reservation. A backslash is
  // printable here and is kept as it is.
  for (const char ch : bytes) out += Printable(static_cast<unsigned char>(ch)) ? std::string(1, ch) : "\xEF\xBF\xBD";
  return out;
}

}  // namespace trevlomax
