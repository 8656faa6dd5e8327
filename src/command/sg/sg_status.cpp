/*
 * Decides whether one SG_IO completion succeeded, from its plain status fields.
 */
#include "command/sg/sg_status.h"

namespace trevlomax {

bool SgCompletedGood(const SgCompletion& c) {
  return c.ioctlResult == 0 && (c.info & kSgInfoOkMask) == kSgInfoOk && c.status == 0 &&
         c.hostStatus == 0 && c.driverStatus == 0;
}

}  // namespace trevlomax
