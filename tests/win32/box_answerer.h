#pragma once
// Answers the message boxes of a run on Windows as a user would: a thread timer, which every
// modal loop of the thread dispatches, finds a shown box, notes what it shows, and presses the
// next scripted button.
#include <windows.h>

#include <commctrl.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace trevlomax::testing {

struct SeenBox {
  std::wstring caption;
  std::wstring text;
  std::vector<int> buttons;  // IDOK, IDYES, IDNO: those shown
  int defaultButton = 0;
  bool informationIcon = false;
  HWND owner = nullptr;
};

class BoxAnswerer {
 public:
  // Skips `form` itself, which is a dialog too.
  explicit BoxAnswerer(std::deque<int> answers) : answers_(std::move(answers)) {
    self_ = this;
    timer_ = SetTimer(nullptr, 0, 20, Tick);
  }
  ~BoxAnswerer() {
    KillTimer(nullptr, timer_);
    self_ = nullptr;
  }
  void Ignore(HWND form) { ignored_.push_back(form); }

  std::vector<SeenBox> seen;
  bool ranOutOfAnswers = false;
  // Runs while a box is shown, before it is answered.
  std::function<void(HWND box)> whileShown;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (self_) EnumThreadWindows(GetCurrentThreadId(), Visit, 0);
  }

  static BOOL CALLBACK Visit(HWND hwnd, LPARAM) {
    wchar_t className[32] = {};
    GetClassNameW(hwnd, className, 32);
    if (std::wstring(className) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
    for (HWND ignored : self_->ignored_) {
      if (hwnd == ignored) return TRUE;
    }
    // Marked on the box itself: a handle may come back for a later box.
    if (GetPropW(hwnd, L"trevlomax.answered")) return TRUE;
    self_->Answer(hwnd);
    return TRUE;
  }

  static BOOL CALLBACK VisitChild(HWND child, LPARAM param) {
    auto* box = reinterpret_cast<SeenBox*>(param);
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (std::wstring(className) != L"Static" || !IsWindowVisible(child)) return TRUE;
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) == SS_ICON) {
      if (SendMessageW(child, STM_GETICON, 0, 0)) box->informationIcon = true;
      return TRUE;
    }
    // The message text: the longest text of the box's labels.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
    if (text.size() > box->text.size()) box->text = text;
    return TRUE;
  }

  void Answer(HWND box) {
    SetPropW(box, L"trevlomax.answered", reinterpret_cast<HANDLE>(1));
    SeenBox s;
    s.caption.resize(256);
    s.caption.resize(static_cast<size_t>(GetWindowTextW(box, s.caption.data(), 256)));
    EnumChildWindows(box, VisitChild, reinterpret_cast<LPARAM>(&s));
    // The default button is the one drawn as the default (what Enter presses).
    for (int id : {IDOK, IDYES, IDNO}) {
      HWND button = GetDlgItem(box, id);
      if (!button || !IsWindowVisible(button)) continue;
      s.buttons.push_back(id);
      if ((GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) s.defaultButton = id;
    }
    s.owner = GetWindow(box, GW_OWNER);
    seen.push_back(s);
    if (whileShown) whileShown(box);
    int press = s.buttons.empty() ? IDOK : s.buttons.back();
    if (answers_.empty()) {
      ranOutOfAnswers = true;
    } else {
      press = answers_.front();
      answers_.pop_front();
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, press)));
  }

  static inline BoxAnswerer* self_ = nullptr;
  std::deque<int> answers_;
  std::vector<HWND> ignored_;
  UINT_PTR timer_ = 0;
};

}  // namespace trevlomax::testing
