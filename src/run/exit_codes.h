#pragma once
// Every exit code the tool gives, in one place: the procedure's own, the shell's refusals, and the
// listing's. Scripts and deployment tools decide on them.
#include <cstdint>

namespace trevlomax {

inline constexpr int32_t kExitSuccess = 0;
inline constexpr int32_t kExitFailure = 1;  // an error message without a code of its own, a refusal
inline constexpr int32_t kExitErrorMessage = kExitFailure;  // the procedure ended on such a message
inline constexpr int32_t kExitUsage = 2;    // a bad command line, drive set, trace or result file
inline constexpr int32_t kExitNothingFits = 4;  // --list: an update would write none of the drives
inline constexpr int32_t kExitImageWrite = 5;
inline constexpr int32_t kExitCommitFailed = 259;
inline constexpr int32_t kExitBlockWrite = 999;
inline constexpr int32_t kExitRestart = 3010;  // updated; the computer is restarted

}  // namespace trevlomax
