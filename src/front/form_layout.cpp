#include "front/form_layout.h"

namespace trevlomax::form_layout {

// A linear search by name; the first match, or nullptr.
const ControlLayout* Find(std::string_view name) {
  for (const ControlLayout& c : kControls) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

}  // namespace trevlomax::form_layout
