#pragma once
// The steps of the update procedure, shared between its files (not a public interface).
#include <cstdint>
#include <string>

#include "run/exit_codes.h"
#include "run/messages.h"
#include "run/session.h"

namespace trevlomax {
struct FamilyProtocol;
}

namespace trevlomax::update {

// Whether the procedure goes on after a step, or the step has ended it (a message was shown and
// the application shut down, or the run was left as the step says).
enum class Step { Continue, Ended };

// Error exit: message, exit code, optionally the close box back, shut down.
Step EndWithError(Session& session, const std::string& text, int32_t exitCode, bool unlockClose);

// Pre-checks (pre_checks.cpp): the identity read and the package/version checks of one drive.
// False when the revision did not arrive (nothing refreshed).
bool ReadDriveIdentity(Session& session);
// The drive's revision could not be read before the checks: "FW does not match ...", exit code 1.
Step RefuseUnreadIdentity(Session& session);
// `driveIndex`: the DriveTable index of the drive, for the package version found for it.
Step CheckPackageAndVersion(Session& session, uint8_t driveIndex);

// Building blocks shared by the transfer protocols (transfer_blocks.cpp; the protocols
// themselves are in families/).
void TransferStart(Session& session);
enum class CodeSource { Inquiry, Page };
Step PrepareDecodedImage(Session& session, CodeSource source, uint32_t checksumLength);
// The member decoded for the drive, when the family sends one and the package is compressed.
// False when the run has ended (no member, or a member that fails its checks).
bool PrepareMember(Session& session, const FamilyProtocol& protocol);
void SendImageCompatCode(Session& session, uint8_t c0, uint8_t c1, uint8_t c2);
// The CDB bytes taken from the slot at MemberCodePos (0 when no member has been read).
void SendMemberCompatCode(Session& session);
// The data source of families A, B and D: DecodedImage for a compressed package, else ImageSlot.
const uint8_t* DecodedOrSlot(const Session& session);
// False when the package's own block layout would reach outside the 2 MiB image.
bool PackageLayoutFits(const Session& session, bool blocksFromPackage, bool compatCodeFromSlot);
// A package whose block layout reaches outside the image cannot be sent; pack refuses to build
// one, so this only guards against a damaged record.
Step RefuseLayout(Session& session);

// The write phase (write_phase.cpp): signals held and sleep blocked from the transfer's first
// command to the last completion; ending it also restores the drive's media polling.
void BeginWritePhase(Session& session);
void EndWritePhase(Session& session);
// `exitCodeForSignal`: the exit code of a signal that arrives before the next write phase.
void EndWritePhase(Session& session, int32_t exitCodeForSignal);
// Ends the run when a signal arrived while the drive was written; `drivesLeft`: accepted drives
// not updated yet.
Step StopForHeldSignal(Session& session, uint8_t drivesLeft);
// Holds the selected drive for this program before anything is sent to it, and holds off the
// kernel's media polling of it.
Step ClaimDrive(Session& session);
// The media polling of the claimed drive off (a note on stderr, once per run, when it cannot be),
// and back as it was; EndWritePhase restores it too, also when no write phase began.
void HoldOffMediaPolling(Session& session);
void RestoreMediaPolling(Session& session);

// Completion and end of the run (completion.cpp, readiness.cpp).
// TEST UNIT READY, again at once while the drive answers with unit attention, bounded by
// CommandTimeout seconds or kReadinessProbeLimit commands. False when the bound was reached with
// the drive still in unit attention.
inline constexpr int kReadinessProbeLimit = 10000;
bool WaitWhileUnitAttention(Session& session);
// The drive did not come back usable: the warning box, exit code 1, the close box back, shut down.
Step EndFlashMayError(Session& session);
Step CompleteDrive(Session& session);
void EndOfRun(Session& session);

}  // namespace trevlomax::update
