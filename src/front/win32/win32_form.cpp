#include "front/win32/win32_form.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "front/form_layout.h"
#include "front/win32/form_ids.h"
#include "front/win32/status_line.h"
#include "front/win32/win32_dpi.h"
#include "front/win32/form_text.h"
#include "front/window_texts.h"

namespace trevlomax {

namespace {

// Posted to the form to start a hidden run from inside the message loop.
constexpr UINT kStartHiddenRun = WM_APP + 1;

struct ControlId {
  const char* name;
  int id;
  int nameLabel;  // the hidden label that names a control without a caption; 0: none
};

constexpr ControlId kControlIds[] = {
    {"cbDrv", IDC_cbDrv, IDC_cbDrvName},
    {"pCtrl", IDC_pCtrl, 0},
    {"bbFlash", IDC_bbFlash, 0},
    {"Panel1", IDC_Panel1, 0},
    {"eUpdate", IDC_eUpdate, 0},  // named by Label2, before it
    {"Label2", IDC_Label2, 0},
    {"ProgressBar1", IDC_ProgressBar1, IDC_ProgressBar1Name},
    {"lblTransfer", IDC_lblTransfer, IDC_lblTransferName},
    {"btnExit", IDC_btnExit, 0},
    {"StatusBar1", IDC_StatusBar1, IDC_StatusBar1Name},
};

const ControlId* IdOf(std::string_view name) {
  for (const ControlId& c : kControlIds) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

HFONT MakeFont(int pixelHeight, bool bold, UINT dpi) {
  return CreateFontW(-ScaleForDpi(pixelHeight, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, Widen(form_layout::kFontFamily).c_str());
}

}  // namespace

Win32Form::Win32Form(const FormContext& context, HWND owner, std::wstring boxTitle)
    : boxTitle_(std::move(boxTitle)),
      owner_(owner),
      // The message loop looks at the request after each message; the empty message wakes it.
      controller_(context, [this](int) { PostMessageW(hwnd_, WM_NULL, 0, 0); }) {
  HWND hwnd = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_Form1), owner, DialogProc,
                                 reinterpret_cast<LPARAM>(this));
  if (!hwnd) {
    const DWORD error = GetLastError();
    hwnd_ = nullptr;
    DeleteFonts();
    throw std::runtime_error("the main window could not be made (error " + std::to_string(error) + ")");
  }
  SetWindowTextW(hwnd_, Widen(window_text::kFormCaption).c_str());
  // Timer1 and Timer2 tick with nothing to do: they are kept for the form's own timing only.
  SetTimer(hwnd_, IDT_Timer1, 1000, nullptr);
  SetTimer(hwnd_, IDT_Timer2, 1000, nullptr);
  SetTimer(hwnd_, IDT_Timer3, 10, nullptr);
  try {
    controller_.Start(*this);
  } catch (...) {
    // No destructor runs for a constructor that throws: the dialog must not outlive the object
    // its messages go to (the exception box's loop would still deliver timer ticks).
    Destroy();
    throw;
  }
}

Win32Form::~Win32Form() { Destroy(); }

void Win32Form::Destroy() {
  if (hwnd_) {
    for (UINT_PTR timer : {IDT_Timer1, IDT_Timer2, IDT_Timer3}) KillTimer(hwnd_, timer);
    SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
  DeleteFonts();
}

HWND Win32Form::Control(int id) const {
  if (HWND direct = GetDlgItem(hwnd_, id)) return direct;
  return GetDlgItem(GetDlgItem(hwnd_, IDC_pCtrl), id);
}

void Win32Form::Initialise(HWND hwnd) {
  hwnd_ = hwnd;
  // The layout below follows the monitor's DPI itself; the dialog manager's own rescaling would
  // move the controls a second time.
  KeepDialogFromRescaling(hwnd);
  // Update and Exit belong to pCtrl: hidden with it, placed within it, and reached by Tab
  // through it (a control parent).
  HWND panel = GetDlgItem(hwnd, IDC_pCtrl);
  HWND flash = GetDlgItem(hwnd, IDC_bbFlash);
  HWND exitButton = GetDlgItem(hwnd, IDC_btnExit);
  SetParent(exitButton, panel);
  SetParent(flash, panel);
  SetWindowPos(exitButton, flash, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowSubclass(panel, PanelProc, 1, reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(GetDlgItem(hwnd, IDC_eUpdate), UpdateEditProc, 1, reinterpret_cast<DWORD_PTR>(this));
  NameControlsForScreenReaders();
  WrapStatusText(GetDlgItem(hwnd, IDC_StatusBar1));
  HWND progress = GetDlgItem(hwnd, IDC_ProgressBar1);
  SendMessageW(progress, PBM_SETRANGE32, 0, 100);
  SendMessageW(progress, PBM_SETPOS, 0, 0);
  ApplyLayout(WindowDpi(hwnd));
}

// A screen reader names a control by its caption, or, without one, by the static control before
// it: the hidden labels get the names of the layout table, and pCtrl, which draws no text, its own.
void Win32Form::NameControlsForScreenReaders() {
  for (const form_layout::ControlLayout& c : form_layout::kControls) {
    const ControlId& ids = *IdOf(c.name);
    if (ids.nameLabel) SetWindowTextW(GetDlgItem(hwnd_, ids.nameLabel), Widen(c.accessibleName).c_str());
  }
  SetWindowTextW(GetDlgItem(hwnd_, IDC_pCtrl), Widen(form_layout::Find("pCtrl")->accessibleName).c_str());
}

void Win32Form::MakeFonts(UINT dpi) {
  DeleteFonts();
  windowFont_ = MakeFont(form_layout::kWindowFontHeight, false, dpi);
  label13_ = MakeFont(13, false, dpi);
  bold11_ = MakeFont(11, true, dpi);
  bold13_ = MakeFont(13, true, dpi);
}

void Win32Form::DeleteFonts() {
  for (HFONT* font : {&windowFont_, &label13_, &bold11_, &bold13_}) {
    if (*font) DeleteObject(*font);
    *font = nullptr;
  }
}

void Win32Form::ApplyLayout(UINT dpi) {
  const HFONT previous[] = {windowFont_, label13_, bold11_, bold13_};
  windowFont_ = label13_ = bold11_ = bold13_ = nullptr;
  MakeFonts(dpi);
  dpi_ = dpi;
  auto px = [dpi](int v) { return ScaleForDpi(v, dpi); };
  for (const form_layout::ControlLayout& c : form_layout::kControls) {
    HWND control = Control(IdOf(c.name)->id);
    const int height = form_layout::FontHeightOf(c);
    HFONT font = height == 13 ? (c.bold ? bold13_ : label13_) : (c.bold ? bold11_ : windowFont_);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A drop-down list's window height is the height of its open list (room for eight items);
    // the closed field is sized by its item height. The items are as tall as the font makes them.
    const int windowHeight = c.kind == form_layout::ControlKind::DropDownList ? px(c.height + 8 * 13) : px(c.height);
    SetWindowPos(control, nullptr, px(c.x), px(c.y), px(c.width), windowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    if (c.kind == form_layout::ControlKind::DropDownList) {
      // The field's frame adds to the item height: size it, then correct by what it came to.
      SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), px(c.height) - 6);
      RECT field;
      GetWindowRect(control, &field);
      const int missing = px(c.height) - (field.bottom - field.top);
      if (missing != 0) SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), px(c.height) - 6 + missing);
    }
  }
  for (HFONT font : previous) {
    if (font) DeleteObject(font);
  }
  RECT frame{0, 0, px(form_layout::kClientWidth), px(form_layout::kClientHeight)};
  AdjustFrameForDpi(frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                    static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Form::Show() {
  RECT frame;
  GetWindowRect(hwnd_, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  SetWindowPos(hwnd_, HWND_TOPMOST, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE);
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
}

void Win32Form::QueueHiddenRun() { PostMessageW(hwnd_, kStartHiddenRun, 0, 0); }

void Win32Form::StartHiddenRun() {
  controller_.Guarded([this] { controller_.RunHiddenUpdate(); });
  ReleaseShutdownBlock();
}

// Handlers.

void Win32Form::cbDrvChange() {
  controller_.cbDrvChange(static_cast<int>(SendMessageW(Control(IDC_cbDrv), CB_GETCURSEL, 0, 0)));
}
void Win32Form::bbFlashClick() {
  controller_.bbFlashClick();
  ReleaseShutdownBlock();
}
void Win32Form::FormClose() { controller_.FormClose(); }
void Win32Form::btnExitClick() { controller_.btnExitClick(); }
void Win32Form::eUpdateClick() { controller_.eUpdateClick(); }
void Win32Form::Timer3Timer() {
  if (controller_.Timer3Timer()) KillTimer(hwnd_, IDT_Timer3);
}

// Messages.

INT_PTR CALLBACK Win32Form::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<Win32Form*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->Initialise(hwnd);
    return FALSE;  // no control takes the focus before the window is shown
  }
  auto* self = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  return self ? self->HandleMessage(message, wParam, lParam) : FALSE;
}

INT_PTR Win32Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_TIMER:
      if (wParam == IDT_Timer3 && controller_.HasSession()) Timer3Timer();
      return TRUE;
    case WM_CLOSE:
      OnClose();
      return TRUE;
    case WM_QUERYENDSESSION:
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, SessionMayEnd() ? TRUE : FALSE);
      return TRUE;
    case WM_DRAWITEM:
      DrawPanel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // eUpdate is read-only, so it asks here: it has the colour of an inactive border.
      if (reinterpret_cast<HWND>(lParam) != GetDlgItem(hwnd_, IDC_eUpdate)) return FALSE;
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_INACTIVEBORDER));
      SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_INACTIVEBORDER));
    case kWmDpiChanged: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      ApplyLayout(HIWORD(wParam));
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    }
    case kStartHiddenRun:
      StartHiddenRun();
      return TRUE;
    default:
      return FALSE;
  }
}

void Win32Form::OnCommand(int id, int code) {
  // Enter and Escape (IDOK, IDCANCEL) press no button of this form and close nothing.
  if (id == IDC_bbFlash && code == BN_CLICKED) controller_.Guarded([this] { bbFlashClick(); });
  if (id == IDC_btnExit && code == BN_CLICKED) controller_.Guarded([this] { btnExitClick(); });
  if (id == IDC_cbDrv && code == CBN_SELCHANGE) controller_.Guarded([this] { cbDrvChange(); });
}

bool Win32Form::OnClose() {
  // The close box is gone while locked; Alt+F4 and a close from outside are refused as well.
  if (controller_.RefusesClose()) return false;
  controller_.Guarded([this] { FormClose(); });
  ShowWindow(hwnd_, SW_HIDE);
  return true;
}

bool Win32Form::SessionMayEnd() {
  if (controller_.HasSession() && controller_.session().update.writePhase) return false;
  ReleaseShutdownBlock();
  return true;
}

void Win32Form::WritePhaseStarted() {
  if (shutdownBlocked_) return;
  shutdownBlocked_ = ShutdownBlockReasonCreate(
                         hwnd_, L"The drive's firmware is being written: ending Windows now would leave the drive "
                                L"unusable.") != FALSE;
}

void Win32Form::ReleaseShutdownBlock() {
  if (!shutdownBlocked_ || (controller_.HasSession() && controller_.session().update.writePhase)) return;
  ShutdownBlockReasonDestroy(hwnd_);
  shutdownBlocked_ = false;
}

void Win32Form::DrawPanel(const DRAWITEMSTRUCT& item) const {
  HDC dc = item.hDC;
  RECT area = item.rcItem;
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
  if (item.CtlID != IDC_Panel1) return;
  const std::wstring text = WindowTextOf(item.hwndItem);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(dc, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, previous);
}

LRESULT CALLBACK Win32Form::PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR) {
  // Update and Exit tell their parent, pCtrl, of a click: the form handles it.
  if (message == WM_COMMAND) return SendMessageW(GetParent(hwnd), WM_COMMAND, wParam, lParam);
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, PanelProc, 1);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Win32Form::UpdateEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, UpdateEditProc, 1);
  const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
  // A click: the button goes up where it went down, inside eUpdate.
  if (message == WM_LBUTTONUP) {
    RECT client;
    GetClientRect(hwnd, &client);
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    auto* form = reinterpret_cast<Win32Form*>(self);
    if (PtInRect(&client, at)) form->controller_.Guarded([form] { form->eUpdateClick(); });
  }
  return result;
}

}  // namespace trevlomax
