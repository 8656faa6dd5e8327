#pragma once
// Whether something listens on a local (AF_UNIX) stream socket.
#include <string>

namespace trevlomax {

// True when a connection to the socket at `path` is accepted; it is closed at once.
bool LocalSocketAnswers(const std::string& path);

}  // namespace trevlomax
