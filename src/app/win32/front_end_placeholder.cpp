/*
 * Yields no native Windows window: the factory gives an empty pointer.
 */
#include "app/win32/win32_front_end.h"

namespace trevlomax {
std::unique_ptr<FrontEnd> MakeWin32FrontEnd() { return nullptr; }
}  // namespace trevlomax
