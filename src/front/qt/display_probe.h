#pragma once
// Whether the display a window would go to answers, asked before the QApplication is built:
// Qt aborts the process when it cannot connect, and a run with DISPLAY left over from a dead X
// server, or under sudo without the X cookie, must fall back to the terminal instead.
#include <string>

namespace trevlomax {

// True when the display Qt would use can be reached (or one that cannot be probed is chosen).
// False with a one-line reason in `why`.
bool DisplayReachable(std::string& why);

}  // namespace trevlomax
