// The wait for a drive to leave its unit-attention state after new firmware was activated.
#include "command/sense.h"
#include "run/texts.h"
#include "update/update_steps.h"

namespace trevlomax::update {

namespace {
constexpr uint8_t kUnitAttention = 6;
}  // namespace

bool WaitWhileUnitAttention(Session& session) {
  CommandLayer& cmd = session.command;
  // Probes follow each other with no pause. A drive stuck in unit attention must not keep a
  // locked window waiting for ever, nor be taken for a ready one.
  const uint64_t limitMs = uint64_t{session.params.CommandTimeout} * 1000;
  const uint64_t start = session.system.NowMs();
  int sent = 1;
  // Byte 2 whole, not FixedSense::Key(): a UNIT ATTENTION that also carries ILI, EOM or
  // FILEMARK ends the wait, as it always has.
  while (!cmd.TestUnitReady() && FixedSense(cmd.SenseData.data()).KeyByte() == kUnitAttention) {
    if (sent >= kReadinessProbeLimit || session.system.NowMs() - start >= limitMs) return false;
    ++sent;
  }
  return true;
}

Step EndFlashMayError(Session& session) {
  return EndWithError(session, texts::kFlashMayError, kExitErrorMessage, true);
}

}  // namespace trevlomax::update
