// Placeholder until discovery lands: the window set-up only.
#include "discovery/discovery.h"

namespace trevlomax {

void DiscoverDrives(Session& session) {
  session.window.SetCaption(" Trevlomax v8.75");
}

}  // namespace trevlomax
