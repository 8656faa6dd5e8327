// Placeholder until the update procedure lands.
#include "update/update.h"

namespace trevlomax {

void RunUpdateProcedure(Session& session) { (void)session; }

}  // namespace trevlomax
