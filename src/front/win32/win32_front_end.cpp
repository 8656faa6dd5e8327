/*
 * Runs the Windows application around a hidden application window that owns the form. Initialise
 * creates that window, CreateForm makes the form and stores its handle in the window's user data,
 * and RunMessageLoop shows the form or queues a hidden run, then dispatches messages until
 * termination is requested or the queue ends. Exit code and reboot request are read from the
 * form's session afterwards.
 */
#include "front/win32/win32_front_end.h"

#include "front/win32/win32_form.h"  // windows.h, before commctrl.h

#include <commctrl.h>

#include "front/win32/form_text.h"

namespace trevlomax {

namespace {

constexpr wchar_t kApplicationClass[] = L"TrevlomaxApplication";

HWND AsWindow(void* handle) { return static_cast<HWND>(handle); }

// The application window is never shown; it owns the form (so the form's pop-ups are found
// from it) and passes a close request from outside on to the form.
LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // The user data stays zero until CreateForm stores the form's handle, so a close before that
    // is swallowed; posting lets the form handle it from the message loop.
    if (HWND form = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) PostMessageW(form, WM_CLOSE, 0, 0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

Win32FrontEnd::Win32FrontEnd() = default;

Win32FrontEnd::~Win32FrontEnd() {
  // The form goes first while its owner still exists, since destroying the owner also destroys the
  // owned dialog.
  form_.reset();
  if (application_) DestroyWindow(AsWindow(application_));
}

void Win32FrontEnd::Initialise() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES;
  InitCommonControlsEx(&controls);
  // Common controls are set up on each call; the class and window are made only once.
  if (application_) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ApplicationProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kApplicationClass;
  RegisterClassExW(&windowClass);
  // A zero-sized popup with WS_EX_TOOLWINDOW stays off the taskbar.
  application_ = CreateWindowExW(WS_EX_TOOLWINDOW, kApplicationClass, title_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, instance, nullptr);
}

void Win32FrontEnd::SetTitle(const std::string& title) {
  title_ = Widen(title);
  if (application_) SetWindowTextW(AsWindow(application_), title_.c_str());
}

void Win32FrontEnd::CreateForm(const FormContext& context) {
  form_ = std::make_unique<Win32Form>(context, AsWindow(application_), title_);
  if (application_) {
    SetWindowLongPtrW(AsWindow(application_), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form_->handle()));
  }
}

void Win32FrontEnd::RunMessageLoop() {
  // Termination requested during discovery means nothing is shown.
  if (!form_ || form_->TerminationRequested()) return;
  HWND hwnd = form_->handle();
  if (showMainForm_) {
    form_->Show();
  } else {
    form_->QueueHiddenRun();
  }
  form_->SetMessageLoopRunning(true);
  MSG msg;
  // Every handler runs from here, so the request to terminate is seen after the message that
  // made it.
  while (!form_->TerminationRequested()) {
    // Zero (WM_QUIT) and -1 (error) both end the loop.
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    if (!IsDialogMessageW(hwnd, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  form_->SetMessageLoopRunning(false);
  form_->RethrowPending();
}

void Win32FrontEnd::ShowException(const std::string& title, const std::string& message) {
  MessageBoxW(nullptr, Widen(message).c_str(), Widen(title).c_str(), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// Zero when no form was created.
int32_t Win32FrontEnd::ExitCode() const { return form_ ? form_->session().exitCode : 0; }

bool Win32FrontEnd::RebootRequested() const { return form_ && form_->session().rebootRequested; }

std::unique_ptr<FrontEnd> MakeWin32FrontEnd() { return std::make_unique<Win32FrontEnd>(); }

}  // namespace trevlomax
