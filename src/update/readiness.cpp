// The wait for a drive to leave its unit-attention state after new firmware was activated.
#include "update/update_steps.h"

namespace trevlomax::update {

namespace {
constexpr uint8_t kUnitAttention = 6;
// Probes sent back to back before the wait slows down to one probe a second; most drives leave
// unit attention within the first few answers.
constexpr int kBackToBackProbes = 10;
}  // namespace

void WaitWhileUnitAttention(Session& session) {
  CommandLayer& cmd = session.command;
  // A drive stuck in unit attention must not keep a locked window waiting for ever: after
  // CommandTimeout seconds the procedure goes on as if the drive were ready.
  const uint64_t limitMs = uint64_t{session.params.CommandTimeout} * 1000;
  const uint64_t start = session.system.NowMs();
  int repeats = 0;
  while (!cmd.TestUnitReady() && cmd.SenseData[2] == kUnitAttention) {
    if (session.system.NowMs() - start >= limitMs) return;
    if (++repeats > kBackToBackProbes) PumpingSleep(session, 1000);
  }
}

}  // namespace trevlomax::update
