#pragma once
#include <string>
#include <vector>

namespace trevlomax {

// The entries "sg<digits>" of a directory, as paths in numeric order (sg2 before sg10).
std::vector<std::string> ListSgNodes(const std::string& directory);

}  // namespace trevlomax
