/*
 * Makes a status bar draw its own text word-wrapped. A subclass procedure takes over WM_PAINT: it
 * reads the text the bar already holds and draws it inside the margins StatusTextArea gives for
 * the window's DPI.
 */
#include "front/win32/status_line.h"

#include <commctrl.h>

#include <string>

#include "front/win32/win32_dpi.h"

namespace trevlomax {

namespace {

constexpr UINT_PTR kSubclassId = 1;

void Paint(HWND statusBar) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(statusBar, &paint);
  RECT client;
  GetClientRect(statusBar, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  const std::wstring text = StatusTextOf(statusBar);
  // The bar's own font is drawn with, and the previous one is put back before EndPaint.
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(statusBar, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  RECT area = StatusTextArea(statusBar);
  RECT needed = area;
  // DT_CALCRECT only measures, moving needed.bottom down for each wrapped line.
  DrawTextW(dc, text.c_str(), -1, &needed, kStatusTextFormat | DT_CALCRECT);
  // One line sits in the middle, as in any status bar; two fill it.
  const int spare = (area.bottom - area.top) - (needed.bottom - needed.top);
  // Area 20 tall with one 13-pixel line: spare 7, top moves down 3; two lines of 26 give negative
  // spare and start at the top.
  if (spare > 0) area.top += spare / 2;
  DrawTextW(dc, text.c_str(), -1, &area, kStatusTextFormat);
  SelectObject(dc, previous);
  EndPaint(statusBar, &paint);
}

LRESULT CALLBACK StatusLineProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_PAINT) {
    Paint(hwnd);
    return 0;
  }
  // The subclass is removed as the window goes.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, StatusLineProc, kSubclassId);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

std::wstring StatusTextOf(HWND statusBar) {
  const LRESULT length = LOWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, 0, 0));
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
  // Drops the terminator SB_GETTEXT wrote.
  text.resize(static_cast<size_t>(length));
  return text;
}

void WrapStatusText(HWND statusBar) { SetWindowSubclass(statusBar, StatusLineProc, kSubclassId, 0); }

RECT StatusTextArea(HWND statusBar) {
  RECT area;
  GetClientRect(statusBar, &area);
  const UINT dpi = WindowDpi(statusBar);
  // At 96 DPI the margins are 4 pixels at the sides and 1 at top and bottom; at 192 DPI, 8 and 2.
  InflateRect(&area, -ScaleForDpi(4, dpi), -ScaleForDpi(1, dpi));
  return area;
}

}  // namespace trevlomax
