// Form1's side of the Window port: what discovery and the update procedure ask of the window.
#include "core/printable.h"
#include "front/win32/win32_form.h"

#include <commctrl.h>


#include "front/win32/form_ids.h"
#include "front/win32/form_text.h"

namespace trevlomax {

namespace {

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(hwnd, message, wParam, lParam);
}

LPARAM TextParam(const std::wstring& text) { return reinterpret_cast<LPARAM>(text.c_str()); }

}  // namespace

void Win32Form::SetCaption(const std::string& text) { SetWindowTextW(hwnd_, Widen(text).c_str()); }
void Win32Form::SetUpdateText(const std::string& text) { SetWindowTextW(Control(IDC_eUpdate), Widen(text).c_str()); }
std::string Win32Form::UpdateText() const { return Narrow(WindowTextOf(Control(IDC_eUpdate))); }

void Win32Form::AddDriveItem(const std::string& text) { Send(Control(IDC_cbDrv), CB_ADDSTRING, 0, TextParam(Widen(ReplacedDriveText(text)))); }
int Win32Form::DriveItemCount() const { return static_cast<int>(Send(Control(IDC_cbDrv), CB_GETCOUNT)); }

void Win32Form::SetDriveItemText(int index, const std::string& text) {
  if (index < 0 || index >= DriveItemCount()) return;
  HWND list = Control(IDC_cbDrv);
  const LRESULT selected = Send(list, CB_GETCURSEL);
  Send(list, CB_DELETESTRING, static_cast<WPARAM>(index));
  Send(list, CB_INSERTSTRING, static_cast<WPARAM>(index), TextParam(Widen(ReplacedDriveText(text))));
  Send(list, CB_SETCURSEL, static_cast<WPARAM>(selected));
}

void Win32Form::SetDriveSelection(int index) {
  const int position = index >= 0 && index < DriveItemCount() ? index : -1;
  Send(Control(IDC_cbDrv), CB_SETCURSEL, static_cast<WPARAM>(position));
}

int Win32Form::DriveSelection() const {
  const LRESULT selected = Send(Control(IDC_cbDrv), CB_GETCURSEL);
  return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

void Win32Form::FocusDriveList() { Send(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(IDC_cbDrv)), TRUE); }
void Win32Form::SetDriveListVisible(bool visible) { ShowWindow(Control(IDC_cbDrv), visible ? SW_SHOW : SW_HIDE); }
void Win32Form::SetControlPanelVisible(bool visible) { ShowWindow(Control(IDC_pCtrl), visible ? SW_SHOW : SW_HIDE); }

void Win32Form::SetPanelText(const std::string& text) {
  HWND panel = Control(IDC_Panel1);
  SetWindowTextW(panel, Widen(text).c_str());
  InvalidateRect(panel, nullptr, TRUE);
}

// Update is the default button while it can be pressed: Enter outside a button presses it. When
// it cannot, Enter goes to IDOK, which no control of this form has.
void Win32Form::SetFlashEnabled(bool enabled) {
  HWND flash = Control(IDC_bbFlash);
  EnableWindow(flash, enabled);
  Send(hwnd_, DM_SETDEFID, enabled ? IDC_bbFlash : IDOK);
  // Drawn as the default too: the dialog manager changes the frame only as the focus moves.
  Send(flash, BM_SETSTYLE, enabled ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}
void Win32Form::SetExitEnabled(bool enabled) { EnableWindow(Control(IDC_btnExit), enabled); }

void Win32Form::SetUpdateTimerEnabled(bool enabled) {
  if (enabled) {
    SetTimer(hwnd_, IDT_Timer2, 1000, nullptr);
  } else {
    KillTimer(hwnd_, IDT_Timer2);
  }
}

void Win32Form::ShowProgress(const Progress& progress) {
  HWND bar = Control(IDC_ProgressBar1);
  Send(bar, PBM_SETRANGE32, static_cast<WPARAM>(progress.minimum), progress.maximum);
  Send(bar, PBM_SETPOS, static_cast<WPARAM>(progress.position));
  EnableWindow(bar, progress.enabled);
}

void Win32Form::ShowTransfer(const TransferProgress& transfer) {
  SetWindowTextW(Control(IDC_lblTransfer), Widen(TransferText(transfer)).c_str());
}

// The status bar has no parts of its own: its first part spans it and shows the text.
void Win32Form::SetStatusText(const std::string& text) {
  Send(Control(IDC_StatusBar1), SB_SETTEXTW, 0, TextParam(Widen(text)));
}

// The close box and the system menu go and come back together, in one change of the style;
// the minimise member stays as it is.
void Win32Form::SetBorderIcons(LONG_PTR style) {
  SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::LockCloseButton() {
  controller_.LockClose();
  SetBorderIcons(GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_SYSMENU));
}

void Win32Form::UnlockCloseButton() {
  controller_.UnlockClose();
  SetBorderIcons(GetWindowLongPtrW(hwnd_, GWL_STYLE) | WS_SYSMENU);
}

void Win32Form::CloseWindow() {
  controller_.CloseFromCode([this] { Send(hwnd_, WM_CLOSE); });
}

Answer Win32Form::ShowMessage(const MessageBoxContent& box) {
  // A message box has no place apart for the cause: it follows the text after a blank line.
  std::string text = box.text;
  if (!box.detail.empty()) text += "\n\n" + box.detail;
  const std::wstring caption = box.hasCaption ? Widen(box.caption) : boxTitle_;
  UINT style = MB_TOPMOST | (box.buttons == Buttons::YesNo ? MB_YESNO : MB_OK);
  if (box.informationIcon) style |= MB_ICONINFORMATION;
  if (box.buttons == Buttons::YesNo && box.defaultNo) style |= MB_DEFBUTTON2;
  // Before the window is shown (discovery) and in a hidden run, the box belongs to the hidden
  // application window: a second start then finds it as that window's last active pop-up.
  HWND owner = IsWindowVisible(hwnd_) ? hwnd_ : owner_;
  const int pressed = MessageBoxW(owner, Widen(text).c_str(), caption.c_str(), style);
  if (box.buttons == Buttons::Ok) return Answer::Ok;
  return pressed == IDYES ? Answer::Yes : Answer::No;
}

void Win32Form::ProcessEvents() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // For the message loop, which ends on it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (!IsDialogMessageW(hwnd_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void Win32Form::RequestTermination() { controller_.RequestTermination(); }

}  // namespace trevlomax
