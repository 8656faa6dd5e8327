/*
 * Works out which display Qt would connect to from the environment and probes it before any
 * QApplication exists. An X display is tried by opening and closing an xcb connection, a Wayland
 * one by asking whether its socket answers. A platform other than X or Wayland is not probed and
 * counts as reachable. On failure `why` names the display and says the terminal is used.
 */
#include "front/qt/display_probe.h"

#include <xcb/xcb.h>

#include <cstdlib>

#include "os/posix/local_socket.h"

namespace trevlomax {

namespace {

std::string Environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool XServerAnswers(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool ok = connection && xcb_connection_has_error(connection) == 0;
  if (connection) xcb_disconnect(connection);
  return ok;
}

// A Wayland compositor listens on $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY (or an absolute name).
bool CompositorAnswers(const std::string& name) {
  std::string path = name;
  // A relative name such as "wayland-0" is joined to XDG_RUNTIME_DIR.
  if (path.empty() || path[0] != '/') path = Environment("XDG_RUNTIME_DIR") + "/" + name;
  return LocalSocketAnswers(path);
}

}  // namespace

bool DisplayReachable(std::string& why) {
  // Only what precedes the first ':' names the platform, so options after it do not change the
  // choice.
  const std::string platform = Environment("QT_QPA_PLATFORM").substr(0, Environment("QT_QPA_PLATFORM").find(':'));
  const std::string display = Environment("DISPLAY");
  const std::string wayland = Environment("WAYLAND_DISPLAY");
  // Qt's own choice without QT_QPA_PLATFORM: Wayland in a Wayland session, else X.
  bool useWayland = platform.rfind("wayland", 0) == 0;
  // With no platform set, Wayland is chosen when WAYLAND_DISPLAY is set and either DISPLAY is
  // unset or the session type says wayland.
  if (platform.empty()) useWayland = !wayland.empty() && (display.empty() || Environment("XDG_SESSION_TYPE") == "wayland");
  const bool useX = platform == "xcb" || (platform.empty() && !useWayland);
  if (useWayland && !CompositorAnswers(wayland)) {
    why = "cannot connect to the Wayland display \"" + wayland + "\"; using the terminal";
    return false;
  }
  if (useX && !XServerAnswers(display)) {
    why = "cannot connect to the X display \"" + display + "\"; using the terminal";
    return false;
  }
  return true;
}

}  // namespace trevlomax
