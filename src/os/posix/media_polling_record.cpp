/*
 * Writes and reads the media polling record. Each entry is one line: the disk name, a space, then
 * the earlier poll value. Reading rejects the whole record when any non-empty line breaks that
 * shape or fails the name or value check.
 */
#include "os/posix/media_polling_record.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace trevlomax {

namespace {

bool AllDigits(const std::string& s, size_t from, size_t most) {
  // Counts the characters after `from`, clamped to zero when `from` is past the end. So "sr" gives
  // n = 0 and is refused, and "sr12" gives n = 2.
  const size_t n = s.size() - std::min(from, s.size());
  return n >= 1 && n <= most &&
         std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from), s.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

bool IsOpticalDiskName(const std::string& name) { return name.rfind("sr", 0) == 0 && AllDigits(name, 2, 6); }

// Ten digits are more than any interval anyone sets (the kernel keeps a long).
bool IsPollValue(const std::string& value) { return value == "-1" || AllDigits(value, 0, 10); }

std::string MediaPollingRecordText(const std::vector<HeldPolling>& held) {
  std::string text;
  for (const HeldPolling& h : held) text += h.disk + " " + h.earlier + "\n";
  return text;
}

std::optional<std::vector<HeldPolling>> ParseMediaPollingRecord(const std::string& text) {
  std::vector<HeldPolling> held;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Blank lines are skipped, as is any line that getline yields empty.
    if (line.empty()) continue;
    // Only the first space splits the line: "sr0 2000 x" gives the value "2000 x", which
    // IsPollValue refuses.
    const size_t space = line.find(' ');
    if (space == std::string::npos) return std::nullopt;
    HeldPolling h{line.substr(0, space), line.substr(space + 1)};
    if (!IsOpticalDiskName(h.disk) || !IsPollValue(h.earlier)) return std::nullopt;
    held.push_back(std::move(h));
  }
  return held;
}

}  // namespace trevlomax
