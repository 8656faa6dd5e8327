#pragma once
// Starting the restart command (Linux): no shell, and none of the run's signal handling passed on.
#include <ostream>
#include <string>
#include <vector>

namespace trevlomax {

// Runs argv (argv[0] looked up in PATH) with an empty signal mask and every signal at its default
// action, and waits for it. Empty when it exited with status 0, else why not, e.g.
// "systemctl was not found" or "systemctl reboot ended with exit status 1".
std::string RunWithCleanSignals(const std::vector<std::string>& argv);

// Asks for the restart with argv; a failure is one line on `err` ("trevlomax: the computer could
// not be restarted (...); restart it yourself"). The exit code of the run stays what it was.
void RequestRestart(const std::vector<std::string>& argv, std::ostream& err);

}  // namespace trevlomax
