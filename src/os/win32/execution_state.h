#pragma once
// The Inhibitor port on Windows: the system is kept from sleeping while drives are written.
// A shutdown or logoff that a person asks for is answered by the window (it is held there).
#include "core/write_phase.h"

namespace trevlomax {

class ExecutionStateInhibitor : public Inhibitor {
 public:
  ~ExecutionStateInhibitor() override { Release(); }
  bool Take(std::string& reason) override;
  void Release() override;

 private:
  bool held_ = false;
};

}  // namespace trevlomax
