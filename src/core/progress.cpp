#include "core/progress.h"

#include <algorithm>

#include "core/feedback.h"

namespace trevlomax {

// The range and the enabled state are shown when they change, as a widget shows them; a
// position every time it is set.
void ProgressState::SetRange(int minimum, int maximum) {
  Progress next = value_;
  next.minimum = minimum;
  next.maximum = std::max(minimum, maximum);
  next.position = std::clamp(next.position, next.minimum, next.maximum);
  if (next == value_) return;
  value_ = next;
  shownOn_.ShowProgress(value_);
}

void ProgressState::SetPosition(int position) {
  value_.position = std::clamp(position, value_.minimum, value_.maximum);
  shownOn_.ShowProgress(value_);
}

void ProgressState::SetEnabled(bool enabled) {
  if (value_.enabled == enabled) return;
  value_.enabled = enabled;
  shownOn_.ShowProgress(value_);
}

}  // namespace trevlomax
