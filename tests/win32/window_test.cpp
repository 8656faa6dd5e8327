// Form1 on Windows, driven as a user drives it (run under wine with a display, or on Windows):
// the window after discovery on an emulated drive (texts, places, fonts, tab order, stacking,
// the status texts whole, the names a screen reader reads), a click on Update answered through
// the message boxes to the restart question, the transfer's count below the bar, the close box
// taken away and given back, the unlock clicks, a second start's activation and the forms of
// the message boxes. The result is the number of failed checks.
//
//   trevlomax_window_test.exe                    the checks
//   trevlomax_window_test.exe --screenshot FILE  the window after an update, as a BMP file
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "box_answerer.h"
#include "check.h"
#include "command/command_layer.h"
#include "core/win32_text.h"
#include "core/virtual_clock.h"
#include "front/form_controller.h"
#include "front/win32/form_ids.h"
#include "front/win32/status_line.h"
#include "front/win32/win32_form.h"
#include "front/win32/win32_front_end.h"
#include "os/single_instance.h"
#include "run/texts.h"
#include "screenshot.h"
#include "simulator/default_drive.h"
#include "simulator/emulated_transport.h"
#include "support/scripted_transport.h"
#include "support/test_package.h"
#include "update/update.h"
#include "update/update_steps.h"

using namespace trevlomax;
using namespace trevlomax::testing;

namespace {

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

LONG_PTR StyleOf(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWL_STYLE); }

// The form made from `context`, with its control panel, on the screen.
Win32Form& ShownForm(Win32FrontEnd& frontEnd, const FormContext& context) {
  frontEnd.Initialise();
  frontEnd.SetTitle("VXN Osmira");
  frontEnd.CreateForm(context);
  Win32Form& form = *frontEnd.form();
  form.SetControlPanelVisible(true);
  form.Show();
  return form;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A package of the emulated drive's model and the drive itself, on the virtual clock.
struct EmulatedRun {
  EmulatedRun()
      : record(MakeRecord(package, MakePlainImage(kSlotSize, package.identityOffset, kCode))),
        transport({emulated::DefaultDrive(PackageView{record.data()})}, clock) {
    context.package = PackageView{record.data()};
    context.transport = &transport;
    context.system = &clock;
  }
  static constexpr uint8_t kCode[3] = {0x31, 0x52, 0x73};
  PackageRecipe package;
  std::vector<uint8_t> record;
  VirtualClock clock;
  emulated::EmulatedTransport transport;
  FormContext context;
};

struct Place {
  int id;
  int parentId;  // 0: the form
  int x, y, width, height;
};

// Where Form1's controls lie, in pixels at 96 dots per inch.
constexpr Place kPlaces[] = {
    {IDC_cbDrv, 0, 8, 8, 369, 21},          {IDC_Label2, 0, 8, 40, 103, 16},
    {IDC_eUpdate, 0, 120, 40, 257, 21},     {IDC_Panel1, 0, 16, 72, 361, 40},
    {IDC_pCtrl, 0, 8, 64, 369, 49},         {IDC_bbFlash, IDC_pCtrl, 8, 8, 105, 30},
    {IDC_btnExit, IDC_pCtrl, 248, 8, 100, 30}, {IDC_ProgressBar1, 0, 8, 128, 369, 18},
    {IDC_lblTransfer, 0, 8, 152, 369, 16},   {IDC_StatusBar1, 0, 0, 331, 384, 33},
};

void CheckPlacesAndFonts(Win32Form& form) {
  const UINT dpi = form.Dpi();
  auto px = [dpi](int v) { return MulDiv(v, static_cast<int>(dpi), 96); };
  RECT client;
  GetClientRect(form.handle(), &client);
  CHECK_EQ(client.right, px(384));
  CHECK_EQ(client.bottom, px(364));
  for (const Place& p : kPlaces) {
    HWND control = form.Control(p.id);
    CHECK(control != nullptr);
    CHECK_EQ(GetParent(control), p.parentId ? form.Control(p.parentId) : form.handle());
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    const std::string what = "control " + std::to_string(p.id);
    CheckEqual(r.left, px(p.x), (what + " left").c_str(), __FILE__, __LINE__);
    CheckEqual(r.top, px(p.y), (what + " top").c_str(), __FILE__, __LINE__);
    CheckEqual(r.right - r.left, px(p.width), (what + " width").c_str(), __FILE__, __LINE__);
    CheckEqual(r.bottom - r.top, px(p.height), (what + " height").c_str(), __FILE__, __LINE__);
  }
  struct FontRow {
    int id, pixels;
    bool bold;
  } fonts[] = {{IDC_cbDrv, 11, false},   {IDC_Label2, 13, false}, {IDC_eUpdate, 11, true},
               {IDC_Panel1, 11, true},   {IDC_bbFlash, 13, true}, {IDC_btnExit, 13, true},
               {IDC_ProgressBar1, 11, false}, {IDC_lblTransfer, 11, false}, {IDC_StatusBar1, 11, false}};
  for (const FontRow& f : fonts) {
    LOGFONTW font{};
    HFONT handle = reinterpret_cast<HFONT>(SendMessageW(form.Control(f.id), WM_GETFONT, 0, 0));
    CHECK(handle != nullptr);
    GetObjectW(handle, sizeof font, &font);
    CHECK_EQ(std::wstring(font.lfFaceName), std::wstring(L"Verdana"));
    CHECK_EQ(font.lfHeight, -px(f.pixels));
    CHECK_EQ(font.lfWeight >= FW_BOLD, f.bold);
    CHECK_EQ(static_cast<int>(font.lfCharSet), ANSI_CHARSET);
  }
}

void CheckDesign(Win32Form& form) {
  HWND h = form.handle();
  const LONG_PTR style = StyleOf(h);
  CHECK(style & WS_SYSMENU);
  CHECK(style & WS_MINIMIZEBOX);
  CHECK(!(style & WS_MAXIMIZEBOX));
  CHECK(!(style & WS_THICKFRAME));  // a single fixed border
  CHECK(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
  CHECK_EQ(StyleOf(form.Control(IDC_cbDrv)) & 0x3, CBS_DROPDOWNLIST);
  CHECK(StyleOf(form.Control(IDC_eUpdate)) & ES_READONLY);
  CHECK(!(StyleOf(form.Control(IDC_eUpdate)) & WS_TABSTOP));
  CHECK_EQ(TextOf(form.Control(IDC_Label2)), std::wstring(L"Update F/W to "));
  CHECK_EQ(TextOf(form.Control(IDC_Panel1)), std::wstring(L"Can't recognize device!"));
  CHECK_EQ(TextOf(form.Control(IDC_bbFlash)), std::wstring(L"Update"));
  CHECK_EQ(TextOf(form.Control(IDC_btnExit)), std::wstring(L"Exit"));
  // The edit boxes of old are gone: eUpdate is the one edit control left.
  int edits = 0;
  EnumChildWindows(
      h,
      [](HWND child, LPARAM count) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        if (lstrcmpiW(name, L"Edit") == 0) ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&edits));
  CHECK_EQ(edits, 1);
  CHECK(TextOf(form.Control(IDC_lblTransfer)).empty());
  HWND bar = form.Control(IDC_ProgressBar1);
  CHECK_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
  CHECK_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
  CHECK_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
  form.ShowProgress({.minimum = 0, .maximum = 90, .position = 45, .enabled = false});
  CHECK_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 90);
  CHECK_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 45);
  CHECK(!IsWindowEnabled(bar));
  form.ShowProgress({});
  CheckPlacesAndFonts(form);
}

// Once shown: Tab walks cbDrv, Update and Exit; pCtrl lies over Panel1.
void CheckShown(Win32Form& form) {
  HWND h = form.handle();
  CHECK(IsWindowVisible(h));
  std::vector<int> order;
  HWND at = form.Control(IDC_cbDrv);
  for (int i = 0; i < 20 && at; ++i) {
    order.push_back(GetDlgCtrlID(at));
    at = GetNextDlgTabItem(h, at, FALSE);
    if (at == form.Control(IDC_cbDrv)) break;
  }
  const std::vector<int> expected = {IDC_cbDrv, IDC_bbFlash, IDC_btnExit};
  CHECK(order == expected);
  const POINT overlap{MulDiv(200, static_cast<int>(form.Dpi()), 96), MulDiv(90, static_cast<int>(form.Dpi()), 96)};
  CHECK_EQ(ChildWindowFromPointEx(h, overlap, CWP_SKIPINVISIBLE), form.Control(IDC_pCtrl));

  // As drawn: between Update and Exit nothing of Panel1's text shows through pCtrl, and eUpdate
  // has the colour of an inactive border.
  UpdateWindow(h);
  auto px = [&form](int v) { return MulDiv(v, static_cast<int>(form.Dpi()), 96); };
  HWND panel = form.Control(IDC_pCtrl);
  HDC dc = GetDC(panel);
  int through = 0;
  for (int x = px(120); x < px(240); ++x) {
    for (int y = px(12); y < px(36); y += 2) through += GetPixel(dc, x, y) != GetSysColor(COLOR_BTNFACE);
  }
  ReleaseDC(panel, dc);
  CHECK_EQ(through, 0);
  HWND edit = form.Control(IDC_eUpdate);
  RECT client;
  GetClientRect(edit, &client);
  dc = GetDC(edit);
  CHECK_EQ(GetPixel(dc, client.right - 2, client.bottom / 2), GetSysColor(COLOR_INACTIVEBORDER));
  ReleaseDC(edit, dc);
}

// Every status text fits the status bar whole at the monitor's DPI, in the bar's own font: the
// longest wraps onto the second line instead of being cut off.
void CheckStatusTextsWhole(Win32Form& form) {
  HWND bar = form.Control(IDC_StatusBar1);
  const RECT area = StatusTextArea(bar);
  HDC dc = GetDC(bar);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(bar, WM_GETFONT, 0, 0)));
  for (const char* text : {texts::kStatusUpload, texts::kStatusSuccessful, command_text::Update,
                           command_text::PleaseWait, command_text::Reload, command_text::TimeoutSetFail}) {
    const std::wstring wide = Widen(text);
    RECT needed = area;
    DrawTextW(dc, wide.c_str(), -1, &needed, kStatusTextFormat | DT_CALCRECT);
    const std::string what = std::string("status text \"") + text + "\" at " + std::to_string(form.Dpi()) + " dpi";
    Check(needed.right <= area.right, (what + " fits across").c_str(), __FILE__, __LINE__);
    Check(needed.bottom <= area.bottom, (what + " fits down").c_str(), __FILE__, __LINE__);
    // Each word of it fits a line, measured on its own.
    for (size_t at = 0; at < wide.size();) {
      const size_t end = std::min(wide.find(L' ', at), wide.size());
      SIZE word{};
      GetTextExtentPoint32W(dc, wide.c_str() + at, static_cast<int>(end - at), &word);
      Check(word.cx <= area.right - area.left, (what + " word").c_str(), __FILE__, __LINE__);
      at = end + 1;
    }
  }
  SelectObject(dc, previous);
  ReleaseDC(bar, dc);
}

// A screen reader names a control by its caption, or, without one, by the static control just
// before it in z-order: every control has one or the other.
void CheckScreenReaderNames(Win32Form& form) {
  struct NameRow {
    int id;
    const wchar_t* name;
  } rows[] = {{IDC_cbDrv, L"Drive"},          {IDC_pCtrl, L"Update or exit"},   {IDC_bbFlash, L"Update"},
              {IDC_btnExit, L"Exit"},         {IDC_Panel1, L"Can't recognize device!"},
              {IDC_eUpdate, L"Update F/W to "}, {IDC_Label2, L"Update F/W to "}, {IDC_ProgressBar1, L"Progress"},
              {IDC_lblTransfer, L"Sent"},     {IDC_StatusBar1, L"Status"}};
  for (const NameRow& r : rows) {
    HWND control = form.Control(r.id);
    const bool captionless = r.id == IDC_cbDrv || r.id == IDC_eUpdate || r.id == IDC_ProgressBar1 ||
                             r.id == IDC_lblTransfer || r.id == IDC_StatusBar1;
    std::wstring name = captionless ? L"" : TextOf(control);
    if (captionless) {
      HWND before = GetWindow(control, GW_HWNDPREV);
      wchar_t kind[16] = {};
      if (before) GetClassNameW(before, kind, 16);
      if (lstrcmpiW(kind, L"Static") == 0) name = TextOf(before);
    }
    CheckEqual(name, std::wstring(r.name), ("name of control " + std::to_string(r.id)).c_str(), __FILE__, __LINE__);
  }
}

Win32Form* clickedForm = nullptr;

void CALLBACK ClickUpdate(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  CheckShown(*clickedForm);
  SendMessageW(clickedForm->Control(IDC_bbFlash), BM_CLICK, 0, 0);
}

// Discovery on an emulated drive, then Update: the drive takes the image and the run ends
// with the restart question answered Yes.
void WholeUpdate() {
  std::fprintf(stderr, "whole update\n");
  EmulatedRun run;
  BoxAnswerer answerer({IDYES, IDYES});
  // A second start during discovery finds the question through the application window.
  std::vector<std::pair<HWND, HWND>> popups;  // the box, and what a second start finds
  answerer.whileShown = [&popups](HWND box) {
    popups.emplace_back(box, GetLastActivePopup(FindWindowW(nullptr, L"VXN Osmira")));
  };
  Win32FrontEnd frontEnd;
  frontEnd.Initialise();
  frontEnd.SetTitle("VXN Osmira");
  frontEnd.CreateForm(run.context);
  Win32Form& form = *frontEnd.form();
  CHECK_EQ(popups.size(), size_t{1});
  CHECK(!popups.empty() && popups[0].second == popups[0].first);
  answerer.Ignore(form.handle());

  // Discovery asked before the window was shown.
  CHECK_EQ(answerer.seen.size(), size_t{1});
  if (answerer.seen.size() >= 1) {
    const SeenBox& admin = answerer.seen[0];
    CHECK_EQ(admin.caption, std::wstring(L"Trevlo"));
    CHECK_EQ(admin.text, std::wstring(L"User is required to have Administrator rights in order to execute the "
                                      L"firmware flash utility successfully."));
    CHECK(admin.buttons == (std::vector<int>{IDYES, IDNO}));
    CHECK(admin.informationIcon);
    CHECK_EQ(admin.owner, static_cast<HWND>(frontEnd.applicationWindow()));
  }
  CHECK_EQ(TextOf(form.handle()), std::wstring(L" Trevlomax v8.75"));
  CHECK_EQ(TextOf(form.Control(IDC_eUpdate)), std::wstring(L"1.03"));
  CHECK_EQ(SendMessageW(form.Control(IDC_cbDrv), CB_GETCOUNT, 0, 0), LRESULT{1});
  CHECK_EQ(SendMessageW(form.Control(IDC_cbDrv), CB_GETCURSEL, 0, 0), LRESULT{0});
  CHECK(StyleOf(form.Control(IDC_pCtrl)) & WS_VISIBLE);
  CHECK(IsWindowEnabled(form.Control(IDC_bbFlash)));
  CHECK(!IsWindowVisible(form.handle()));
  // A second start finds this run by its title.
  CHECK_EQ(FindWindowW(nullptr, L"VXN Osmira"), static_cast<HWND>(frontEnd.applicationWindow()));
  CheckDesign(form);
  CheckStatusTextsWhole(form);
  CheckScreenReaderNames(form);

  clickedForm = &form;
  SetTimer(nullptr, 0, 50, ClickUpdate);
  frontEnd.RunMessageLoop();

  CHECK_EQ(frontEnd.ExitCode(), 3010);
  CHECK(frontEnd.RebootRequested());
  CHECK_EQ(StatusTextOf(form.Control(IDC_StatusBar1)), std::wstring(L"Update Successful"));
  // The final count stays below the bar: every byte of the two passes, and the time they took.
  const std::wstring count = TextOf(form.Control(IDC_lblTransfer));
  const std::wstring sent = L"Byte 2031616 of 2031616 \u00B7 ";
  CHECK_EQ(count.substr(0, sent.size()), sent);
  CHECK(count.size() >= sent.size() + 4 && count[count.size() - 3] == L':');
  CHECK_EQ(answerer.seen.size(), size_t{2});
  if (answerer.seen.size() >= 2) {
    const SeenBox& restart = answerer.seen[1];
    CHECK_EQ(restart.caption, std::wstring(L"Trevlo "));
    CHECK_EQ(restart.text, std::wstring(L"Update Successful.\nPlease re-boot your computer and that all unsaved data "
                                        L"should be saved before rebooting the system."));
    CHECK(restart.buttons == (std::vector<int>{IDYES, IDNO}));
    CHECK(restart.informationIcon);
    CHECK_EQ(restart.defaultButton, IDNO);  // Enter does not restart the computer
    CHECK_EQ(restart.owner, form.handle());
  }
  const emulated::EmulatedDrive* drive = run.transport.Drive(0x0000);
  CHECK(drive != nullptr);
  if (drive) {
    CHECK_EQ(drive->Revision(), std::string("1.03"));
    CHECK_EQ(drive->Activations(), 1u);
    CHECK(drive->LastImageComplete());
  }
  CHECK_EQ(run.transport.Releases(), 1);
  CHECK(!answerer.ranOutOfAnswers);
}

void ClickEdit(HWND edit) {
  SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// The unlock clicks, the close box taken away and given back, a second start, the message
// boxes' forms, and the close box ending the run.
void CloseBoxClicksAndBoxes() {
  std::fprintf(stderr, "close box, clicks and boxes\n");
  const std::vector<uint8_t> record = MakeRecord(PackageRecipe{}, std::vector<uint8_t>(64, 0));
  ScriptedTransport transport;
  VirtualClock clock;
  FormContext context;
  context.package = PackageView{record.data()};
  context.transport = &transport;
  context.system = &clock;
  context.discover = [](Session& s) { s.command.InitAspiTransport(); };
  Win32FrontEnd frontEnd;
  Win32Form& form = ShownForm(frontEnd, context);
  HWND h = form.handle();
  Pump();

  HWND update = form.Control(IDC_bbFlash);
  CHECK(!IsWindowEnabled(update));
  for (int click = 1; click < kUnlockClicks; ++click) {
    ClickEdit(form.Control(IDC_eUpdate));
    CHECK(!IsWindowEnabled(update));
  }
  ClickEdit(form.Control(IDC_eUpdate));
  CHECK(IsWindowEnabled(update));

  for (bool minimise : {true, false}) {
    SetWindowLongPtrW(h, GWL_STYLE, minimise ? StyleOf(h) | WS_MINIMIZEBOX : StyleOf(h) & ~LONG_PTR{WS_MINIMIZEBOX});
    form.LockCloseButton();
    CHECK(!(StyleOf(h) & WS_SYSMENU));
    CHECK_EQ(bool(StyleOf(h) & WS_MINIMIZEBOX), minimise);
    SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4 comes this way
    SendMessageW(h, WM_CLOSE, 0, 0);
    CHECK(IsWindowVisible(h));
    CHECK(!form.TerminationRequested());
    CHECK_EQ(transport.releaseCalls, 0);
    form.UnlockCloseButton();
    CHECK(StyleOf(h) & WS_SYSMENU);
    CHECK_EQ(bool(StyleOf(h) & WS_MINIMIZEBOX), minimise);
    CHECK(GetMenuState(GetSystemMenu(h, FALSE), SC_CLOSE, MF_BYCOMMAND) != static_cast<UINT>(-1));
  }

  ShowWindow(h, SW_MINIMIZE);
  CHECK(IsIconic(h));
  CHECK(AskRunningInstanceToActivate("VXN Osmira"));
  CHECK(!IsIconic(h));
  CHECK(IsWindowVisible(h));
  CHECK(!AskRunningInstanceToActivate("VXN Osmira, not running"));

  {
    BoxAnswerer answerer({IDYES, IDNO, IDOK});
    answerer.Ignore(h);
    const MessageBoxContent question{"Sure?\nReally?", true, "Trevlo ", Buttons::YesNo, true, false, ""};
    CHECK(form.ShowMessage(question) == Answer::Yes);
    CHECK(form.ShowMessage(question) == Answer::No);
    const MessageBoxContent plain{"The device does not match with this FW !!! ", false, "", Buttons::Ok, false, false,
                               "the drive did not answer"};
    CHECK(form.ShowMessage(plain) == Answer::Ok);
    CHECK_EQ(answerer.seen.size(), size_t{3});
    if (answerer.seen.size() == 3) {
      CHECK_EQ(answerer.seen[0].caption, std::wstring(L"Trevlo "));
      CHECK_EQ(answerer.seen[0].text, std::wstring(L"Sure?\nReally?"));
      CHECK(answerer.seen[0].informationIcon);
      CHECK_EQ(answerer.seen[0].defaultButton, IDYES);
      CHECK_EQ(answerer.seen[0].owner, h);
      CHECK_EQ(answerer.seen[2].caption, std::wstring(L"VXN Osmira"));  // no caption: the application's title
      CHECK(answerer.seen[2].buttons == std::vector<int>{IDOK});
      CHECK(!answerer.seen[2].informationIcon);
      CHECK_EQ(answerer.seen[2].text, std::wstring(L"The device does not match with this FW !!! \n\nthe drive did not answer"));
    }
  }

  SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  CHECK(form.TerminationRequested());
  CHECK(!IsWindowVisible(h));
  CHECK_EQ(transport.releaseCalls, 1);
  form.FormClose();  // a later shut-down releases nothing more
  CHECK_EQ(transport.releaseCalls, 1);
  CHECK_EQ(frontEnd.ExitCode(), 0);
}

// A hidden run (/s): no window is shown, the update starts by itself and its boxes stand alone.
void HiddenRun() {
  std::fprintf(stderr, "hidden run\n");
  EmulatedRun run;
  BoxAnswerer answerer({IDYES, IDYES});
  Win32FrontEnd frontEnd;
  frontEnd.Initialise();
  frontEnd.SetTitle("VXN Osmira");
  frontEnd.SetShowMainForm(false);
  frontEnd.CreateForm(run.context);
  answerer.Ignore(frontEnd.form()->handle());
  frontEnd.RunMessageLoop();
  CHECK(!IsWindowVisible(frontEnd.form()->handle()));
  CHECK_EQ(frontEnd.ExitCode(), 3010);
  CHECK_EQ(answerer.seen.size(), size_t{2});
  for (const SeenBox& box : answerer.seen) CHECK_EQ(box.owner, static_cast<HWND>(frontEnd.applicationWindow()));
  const emulated::EmulatedDrive* drive = run.transport.Drive(0x0000);
  CHECK(drive && drive->Revision() == "1.03");
}

// Enter in the drive list presses Update, the default button, while Update can be pressed.
void EnterPressesUpdate() {
  std::fprintf(stderr, "enter presses update\n");
  EmulatedRun run;
  int updates = 0;
  run.context.runUpdate = [&](Session&) { ++updates; };
  BoxAnswerer answerer({IDYES});  // the administrator question
  Win32FrontEnd frontEnd;
  frontEnd.Initialise();
  frontEnd.SetTitle("VXN Osmira");
  frontEnd.CreateForm(run.context);
  Win32Form& form = *frontEnd.form();
  answerer.Ignore(form.handle());
  auto pressEnter = [&form] {
    MSG msg{form.Control(IDC_cbDrv), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    IsDialogMessageW(form.handle(), &msg);
  };
  form.SetFlashEnabled(false);
  CHECK(LOWORD(SendMessageW(form.handle(), DM_GETDEFID, 0, 0)) != IDC_bbFlash);
  pressEnter();
  CHECK_EQ(updates, 0);
  form.SetFlashEnabled(true);
  CHECK_EQ(static_cast<int>(LOWORD(SendMessageW(form.handle(), DM_GETDEFID, 0, 0))), IDC_bbFlash);
  CHECK(StyleOf(form.Control(IDC_bbFlash)) & BS_DEFPUSHBUTTON);
  pressEnter();
  CHECK_EQ(updates, 1);
  form.SetFlashEnabled(false);
  pressEnter();
  CHECK_EQ(updates, 1);
}

void CALLBACK ClickUpdateOnly(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  SendMessageW(clickedForm->Control(IDC_bbFlash), BM_CLICK, 0, 0);
}

// An exception in a handler ends the message loop and comes out of it for start-up to show.
void ExceptionInAHandler() {
  std::fprintf(stderr, "exception in a handler\n");
  EmulatedRun run;
  run.context.runUpdate = [](Session&) { throw std::runtime_error("out of memory"); };
  BoxAnswerer answerer({IDYES});
  Win32FrontEnd frontEnd;
  frontEnd.Initialise();
  frontEnd.SetTitle("VXN Osmira");
  frontEnd.CreateForm(run.context);
  answerer.Ignore(frontEnd.form()->handle());
  clickedForm = frontEnd.form();
  SetTimer(nullptr, 0, 50, ClickUpdateOnly);
  std::string caught;
  try {
    frontEnd.RunMessageLoop();
  } catch (const std::runtime_error& e) {
    caught = e.what();
  }
  CHECK_EQ(caught, std::string("out of memory"));
  CHECK(frontEnd.form()->TerminationRequested());
}

// An exception in discovery leaves no window behind whose ticks would reach the lost form.
void ExceptionInDiscovery() {
  std::fprintf(stderr, "exception in discovery\n");
  EmulatedRun run;
  run.context.discover = [](Session&) { throw std::runtime_error("out of memory"); };
  Win32FrontEnd frontEnd;
  frontEnd.Initialise();
  frontEnd.SetTitle("VXN Osmira");
  std::string caught;
  try {
    frontEnd.CreateForm(run.context);
  } catch (const std::runtime_error& e) {
    caught = e.what();
  }
  CHECK_EQ(caught, std::string("out of memory"));
  CHECK(frontEnd.form() == nullptr);
  CHECK(FindWindowW(L"#32770", L"Trevlomax v8.75-F") == nullptr);
  // Long enough for Timer3 (10 ms) to have ticked a few times.
  for (int i = 0; i < 5; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    Pump();
  }
  CHECK_EQ(frontEnd.ExitCode(), 0);
}

// While the update runs, picks in the drive list by keyboard and mouse leave every command on the
// drive being updated, and the list goes back to showing it.
void DrivePickDuringUpdate() {
  std::fprintf(stderr, "drive pick during the update\n");
  const std::vector<uint8_t> record = MakeRecord(PackageRecipe{}, std::vector<uint8_t>(64, 0));
  ScriptedTransport transport;
  for (uint8_t target : {0, 1, 2}) transport.devices.push_back(DeviceId{1, 0, target, 0, 5});
  // The drive reports the version sent once it is back: the update succeeds.
  std::vector<uint8_t> identity(96, 0);
  std::memcpy(identity.data() + 32, "1.03", 4);
  transport.OnCdb({0x12}, ScriptedAnswer::Data(identity));
  VirtualClock clock;
  FormContext context;
  context.package = PackageView{record.data()};
  context.transport = &transport;
  context.system = &clock;
  context.silentMode = true;  // no restart question at the end
  context.discover = [](Session& s) {
    s.command.InitAspiTransport();
    for (const char* name : {"A", "B", "C"}) s.window.AddDriveItem(name);
    ConvertTransferParameters(s.package, s.params);
    s.discovery.BootStateFound = 1;  // no version questions
    s.discovery.UpdateList[0] = 1;
    s.discovery.UpdateCount = 1;
  };
  Win32Form* form = nullptr;
  int writes = 0;
  // Each pick happens while a block of the image is on its way.
  transport.When(
      [&](const TransportRequest& r) {
        if (r.cdb[0] != 0x3B || !form) return false;
        HWND list = form->Control(IDC_cbDrv);
        switch (++writes) {
          case 10: SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0); break;
          case 20: SendMessageW(list, WM_KEYDOWN, VK_UP, 0); break;
          case 30:  // a mouse pick: the item changes, then the form is told
            SendMessageW(list, CB_SETCURSEL, 0, 0);
            SendMessageW(form->handle(), WM_COMMAND, MAKEWPARAM(IDC_cbDrv, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            break;
          default: break;
        }
        return false;
      },
      ScriptedAnswer::Good());
  Win32FrontEnd frontEnd;
  form = &ShownForm(frontEnd, context);
  form->FocusDriveList();
  form->bbFlashClick();

  CHECK(writes >= 30);
  bool allToTheDrive = !transport.requests.empty();
  for (const RecordedRequest& r : transport.requests) allToTheDrive = allToTheDrive && r.address == 0x0101;
  CHECK(allToTheDrive);
  CHECK_EQ(SendMessageW(form->Control(IDC_cbDrv), CB_GETCURSEL, 0, 0), LRESULT{1});
  CHECK_EQ(static_cast<int>(form->session().command.SelectedDrive), 1);
}

// The line below the bar follows the blocks as they go out, with the time from the run's clock,
// and keeps the final count once the update has ended.
void TransferLineDuringUpdate() {
  std::fprintf(stderr, "transfer line during the update\n");
  PackageRecipe recipe;  // sent in 62 vendor blocks of 0x8000 bytes
  recipe.model = "CYG-903";
  recipe.totalLength = 0x1F0000;
  recipe.blockSize = 0x8000;
  const std::vector<uint8_t> record = MakeRecord(recipe, std::vector<uint8_t>(64, 0));
  ScriptedTransport transport;
  transport.devices.push_back(DeviceId{1, 0, 0, 0, 5});
  std::vector<uint8_t> identity(96, 0);
  std::memcpy(identity.data() + 32, "1.03", 4);
  transport.OnCdb({0x12}, ScriptedAnswer::Data(identity));
  VirtualClock clock;
  FormContext context;
  context.package = PackageView{record.data()};
  context.transport = &transport;
  context.system = &clock;
  context.silentMode = true;
  context.discover = [](Session& s) {
    s.command.InitAspiTransport();
    s.window.AddDriveItem("A");
    ConvertTransferParameters(s.package, s.params);
    s.discovery.BootStateFound = 1;
    s.discovery.UpdateList[0] = 0;
    s.discovery.UpdateCount = 1;
  };
  Win32Form* form = nullptr;
  int blocks = 0;
  std::wstring atTenth;
  transport.When(
      [&](const TransportRequest& r) {
        if (r.cdb[0] != 0xF3 || r.cdb[2] != 0x82 || !form) return false;
        if (++blocks == 10) atTenth = TextOf(form->Control(IDC_lblTransfer));
        clock.SleepMs(1000);  // each block takes a second
        return false;
      },
      ScriptedAnswer::Good());
  Win32FrontEnd frontEnd;
  form = &ShownForm(frontEnd, context);
  form->bbFlashClick();
  CHECK_EQ(blocks, 62);
  CHECK_EQ(atTenth, std::wstring(L"Block 10 of 62 \u00B7 0:09"));
  CHECK_EQ(TextOf(form->Control(IDC_lblTransfer)), std::wstring(L"Block 62 of 62 \u00B7 1:02"));
  CHECK(IsWindowVisible(form->Control(IDC_lblTransfer)));
}

// While drives are written, Windows is asked not to end the session; before and after, it may.
void SessionEndRefusedWhileWriting() {
  std::fprintf(stderr, "session end while writing\n");
  EmulatedRun run;
  LRESULT before = -1, during = -1;
  HWND handle = nullptr;
  run.context.runUpdate = [&](Session& s) {
    before = SendMessageW(handle, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    update::BeginWritePhase(s);
    during = SendMessageW(handle, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    update::EndWritePhase(s);
    ShutDownApplication(s);
  };
  BoxAnswerer answerer({IDYES});
  Win32FrontEnd frontEnd;
  frontEnd.Initialise();
  frontEnd.SetTitle("VXN Osmira");
  frontEnd.CreateForm(run.context);
  handle = frontEnd.form()->handle();
  answerer.Ignore(handle);
  clickedForm = frontEnd.form();
  SetTimer(nullptr, 0, 50, ClickUpdateOnly);
  frontEnd.RunMessageLoop();
  CHECK_EQ(before, LRESULT{TRUE});
  CHECK_EQ(during, LRESULT{FALSE});
  CHECK_EQ(SendMessageW(handle, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), LRESULT{TRUE});
}

Win32Form* shotForm = nullptr;
const char* shotPath = nullptr;
bool shotSaved = false;

// The window once the update has ended: the final count below the bar, "Update Successful".
int Screenshot(const char* path) {
  EmulatedRun run;
  run.context.silentMode = true;  // no restart question over the window
  run.context.runUpdate = [](Session& s) {
    RunUpdateProcedure(s);
    // What the update drew last reaches the screen once the window's messages have been seen to.
    for (int i = 0; i < 10; ++i) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      Pump();
    }
    shotSaved = SaveWindowImage(shotForm->handle(), shotPath);
  };
  BoxAnswerer answerer({IDYES});
  Win32FrontEnd frontEnd;
  frontEnd.Initialise();
  frontEnd.SetTitle("VXN Osmira");
  frontEnd.CreateForm(run.context);
  shotForm = frontEnd.form();
  shotPath = path;
  answerer.Ignore(shotForm->handle());
  clickedForm = shotForm;
  SetTimer(nullptr, 0, 1500, ClickUpdateOnly);
  frontEnd.RunMessageLoop();
  if (!shotSaved) std::fprintf(stderr, "the window could not be saved to %s\n", path);
  return shotSaved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--screenshot") == 0) return Screenshot(argv[2]);
  WholeUpdate();
  CloseBoxClicksAndBoxes();
  HiddenRun();
  ExceptionInAHandler();
  ExceptionInDiscovery();
  SessionEndRefusedWhileWriting();
  DrivePickDuringUpdate();
  TransferLineDuringUpdate();
  EnterPressesUpdate();
  std::fprintf(stderr, "%d failed check(s)\n", Failures());
  return Failures() == 0 ? 0 : 1;
}
