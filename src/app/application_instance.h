#pragma once
// The names this tool's running copy is known by: the lock's key and its window's title.
#include "front/window_texts.h"
#include "os/single_instance.h"

namespace trevlomax {

inline InstanceNames ApplicationInstance() { return {window_text::kInstanceKey, window_text::kApplicationTitle}; }

}  // namespace trevlomax
