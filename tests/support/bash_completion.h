#pragma once
// Runs a bash completion function as bash would on Tab: COMP_WORDS holds the words typed so far,
// the last one the word being completed; the answer is COMPREPLY, one candidate per entry.
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace trevlomax::testing {

inline bool HaveBash() { return RunCommand("bash -c true 2>/dev/null").status == 0; }

// The candidates, in the order offered; nothing when bash could not run the function.
inline std::optional<std::vector<std::string>> Complete(const std::filesystem::path& file, const std::string& function,
                                                        const std::vector<std::string>& words) {
  // The words go in as arguments, so that none of them needs quoting inside the script.
  std::string command =
      R"(bash -c 'source "$1" || exit 3; fn=$2; shift 2; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); )"
      R"(declare -F "$fn" >/dev/null || exit 4; "$fn"; )"
      R"(for c in "${COMPREPLY[@]}"; do printf "%s\n" "$c"; done' completion )";
  command += Quote(file) + " " + function;
  for (const std::string& w : words) command += " " + Quote(w);
  const ProcessResult r = RunCommand(command + " 2>/dev/null");
  if (r.status != 0) return std::nullopt;
  std::vector<std::string> candidates;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) candidates.push_back(line);
  return candidates;
}

}  // namespace trevlomax::testing
