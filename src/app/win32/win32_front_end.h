#pragma once
// The application with a native Win32 window.
#include <memory>

#include "app/front_end.h"

namespace trevlomax {

std::unique_ptr<FrontEnd> MakeWin32FrontEnd();

}  // namespace trevlomax
