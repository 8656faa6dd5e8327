#pragma once
// The form's texts: UTF-8 in the program (Widen, Narrow), UTF-16 in the window.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "core/win32_text.h"

namespace trevlomax {

// A window's text (a caption, a control's text).
inline std::wstring WindowTextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace trevlomax
