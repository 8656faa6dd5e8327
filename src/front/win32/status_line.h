#pragma once
// StatusBar1 draws its text wrapped onto a second line instead of cut off at the window's edge
// (the longest status text is wider than the window). The text stays the status bar's own
// (SB_SETTEXT, SB_GETTEXT), so a screen reader reads it as from any status bar.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace trevlomax {

inline constexpr UINT kStatusTextFormat = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;

// From now on the status bar paints its text wrapped.
void WrapStatusText(HWND statusBar);
// The status bar's text as it holds it (SB_GETTEXT).
std::wstring StatusTextOf(HWND statusBar);
// Where the text is drawn within the status bar's client area, with kStatusTextFormat.
RECT StatusTextArea(HWND statusBar);

}  // namespace trevlomax
