#pragma once
// Dots per inch on Windows: what the monitor under a window has, and pixel values scaled to it.
// The calls that came with per-monitor DPI are looked up at run time, so the program still
// starts on a Windows that lacks them (it then uses the system's DPI).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace trevlomax {

inline constexpr UINT kWmDpiChanged = 0x02E0;  // WM_DPICHANGED

// A length in pixels at 96 dots per inch, at `dpi`.
inline int ScaleForDpi(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

UINT WindowDpi(HWND hwnd);
// The window rectangle for the client rectangle `rect`, as AdjustWindowRectEx gives it at `dpi`.
void AdjustFrameForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);
// Stops the dialog manager from rescaling the dialog and its controls on a DPI change.
void KeepDialogFromRescaling(HWND dialog);

}  // namespace trevlomax
