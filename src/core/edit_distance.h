#pragma once
// How many single-character insertions, deletions and substitutions turn one word into another:
// used to name the option a user most likely meant.
#include <cstddef>
#include <string>

namespace trevlomax {

size_t EditDistance(const std::string& a, const std::string& b);

}  // namespace trevlomax
