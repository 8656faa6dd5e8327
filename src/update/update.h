#pragma once
#include "run/session.h"

namespace trevlomax {

// The update procedure behind the Update button: pre-checks, transfer, completion, end of run.
void RunUpdateProcedure(Session& session);

}  // namespace trevlomax
