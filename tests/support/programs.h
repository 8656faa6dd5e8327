#pragma once
// The built programs the integration tests start.
#include <string>

namespace trevlomax::testing {

inline const std::string kTool = TREVLOMAX_BIN;
inline const std::string kPack = TREVLOMAX_PACK_BIN;

}  // namespace trevlomax::testing
