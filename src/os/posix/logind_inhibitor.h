#pragma once
// The Inhibitor port through systemd-logind on the system bus (sd-bus): a "block" lock on
// shutdown, sleep, idle and the lid switch, held as a descriptor until Release.
#include <string>

#include "core/write_phase.h"

namespace trevlomax {

class LogindInhibitor : public Inhibitor {
 public:
  LogindInhibitor() = default;
  ~LogindInhibitor() override { Release(); }
  LogindInhibitor(const LogindInhibitor&) = delete;
  LogindInhibitor& operator=(const LogindInhibitor&) = delete;

  bool Take(std::string& reason) override;
  void Release() override;

 private:
  int fd_ = -1;
};

inline constexpr const char* kInhibitWhat = "shutdown:sleep:idle:handle-lid-switch";
inline constexpr const char* kInhibitWho = "trevlomax";
inline constexpr const char* kInhibitWhy = "Updating drive firmware";
inline constexpr const char* kInhibitMode = "block";

}  // namespace trevlomax
