// Completion of one drive (wait, success, the new name in the list) and the end of the run
// (silent end, or the restart question).
#include <cstring>
#include <string>

#include "update/update_steps.h"
#include "update/update_texts.h"

namespace trevlomax::update {

namespace {

// DriveName: Inquiry bytes 8..35, ending early at a NUL byte.
std::string DriveName(const CommandLayer& cmd) {
  const char* name = reinterpret_cast<const char*>(cmd.TransferBuffer.data() + 8);
  const void* nul = std::memchr(name, 0, 28);
  return std::string(name, nul ? static_cast<size_t>(static_cast<const char*>(nul) - name) : 28);
}

}  // namespace

Step CompleteDrive(Session& session) {
  CommandLayer& cmd = session.command;
  Window& w = session.window;
  cmd.LongCommandMode = false;
  w.SetProgressPosition(w.ProgressMaximum() * 4 / 5);
  WaitWhileUnitAttention(session);
  w.SetProgressPosition(w.ProgressMaximum());
  w.SetStatusText(texts::kStatusSuccessful);

  if (cmd.Inquiry(96, 0)) {
    w.SetDriveItemText(cmd.SelectedDrive, DriveName(cmd));
    w.SetDriveSelection(cmd.SelectedDrive);
    w.FocusDriveList();
    return Step::Continue;
  }
  // The drive may still be restarting: give it a second, then three more tries.
  PumpingSleep(session, 1000);
  for (int attempt = 0; attempt < 3; ++attempt)
    if (cmd.Inquiry(96, 0)) return Step::Continue;
  return EndWithError(session, texts::kFlashMayError, kExitErrorMessage, true);
}

void EndOfRun(Session& session) {
  session.window.SetUpdateTimerEnabled(false);
  if (session.SilentMode) {
    session.ExitCode = 0;
    session.window.RequestTermination();
    return;
  }
  if (!AskYesNo(session, texts::kRestartQuestion, texts::kRestartCaption)) {
    ShutDownApplication(session);
    return;
  }
  session.ExitCode = kExitRestart;
  ShutDownApplication(session);
  // Nothing is deleted before the restart: the transport is the kernel's, not a file of ours.
  session.system.RequestReboot();
}

}  // namespace trevlomax::update
