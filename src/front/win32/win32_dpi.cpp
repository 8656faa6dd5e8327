/*
 * Gives the DPI for a window and window frames sized for it. Per-monitor calls in user32 are used
 * when present; otherwise the older system-wide calls are used.
 */
#include "front/win32/win32_dpi.h"

namespace trevlomax {

namespace {

template <typename F>
F User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  // Null when user32 is not loaded or lacks the name, which sends callers to their fallback.
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

UINT WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up once per process, as a static local.
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (getDpiForWindow) {
    // A zero result falls through to the screen's DPI.
    if (UINT dpi = getDpiForWindow(hwnd)) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  // 96 when no screen device context or no positive value is had.
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void AdjustFrameForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
  using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustFn>("AdjustWindowRectExForDpi");
  // Missing or failing, the older call is used, which ignores dpi.
  if (adjustForDpi && adjustForDpi(&rect, style, FALSE, exStyle, dpi)) return;
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

void KeepDialogFromRescaling(HWND dialog) {
  // DDC_DISABLE_ALL, in the mask and in the values.
  using SetBehaviourFn = BOOL(WINAPI*)(HWND, int, int);
  static const auto setBehaviour = User32Function<SetBehaviourFn>("SetDialogDpiChangeBehavior");
  if (setBehaviour) setBehaviour(dialog, 1, 1);
}

}  // namespace trevlomax
