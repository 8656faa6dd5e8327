/*
 * Holds a logind inhibitor lock. Take asks logind over the system bus for a lock and keeps its own
 * duplicate of the returned descriptor. The lock lasts while that descriptor is open, and Release
 * closes it.
 */
#include "os/posix/logind_inhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>

namespace trevlomax {

namespace {

std::string ErrorText(const sd_bus_error& error, int r) {
  // Prefers the bus error's own text; otherwise the negative errno r becomes its strerror text.
  if (error.message) return error.message;
  return std::strerror(-r);
}

}  // namespace

bool LogindInhibitor::Take(std::string& reason) {
  // Calling Take again while the lock is held asks logind for nothing more.
  if (fd_ >= 0) return true;
  sd_bus* bus = nullptr;
  int r = sd_bus_open_system(&bus);
  if (r < 0) {
    reason = std::string("no system bus: ") + std::strerror(-r);
    return false;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         "Inhibit", &error, &reply, "ssss", kInhibitWhat, kInhibitWho, kInhibitWhy, kInhibitMode);
  if (r < 0) {
    reason = "systemd-logind: " + ErrorText(error, r);
  } else {
    int fd = -1;
    r = sd_bus_message_read(reply, "h", &fd);
    // The descriptor belongs to the message: keep a copy of our own.
    if (r >= 0) fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // Also reached when the read failed, because fd_ is then still -1.
    if (fd_ < 0) reason = "systemd-logind gave no lock";
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return fd_ >= 0;
}

void LogindInhibitor::Release() {
  if (fd_ < 0) return;
  ::close(fd_);
  // -1 means no lock is held, so a second Release does nothing and Take may ask again.
  fd_ = -1;
}

}  // namespace trevlomax
