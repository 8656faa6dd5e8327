#pragma once
// Where Form1's controls lie, how they are lettered and how Tab walks them: one table for every
// toolkit that draws the window (positions in pixels at 96 dots per inch).
#include <span>
#include <string_view>

namespace trevlomax::form_layout {

enum class ControlKind { DropDownList, Label, Edit, ReadOnlyEdit, Panel, Button, ProgressBar, StatusBar };

struct ControlLayout {
  const char* name;
  const char* parent;  // "Form1" or the panel that holds it
  ControlKind kind;
  int x, y, width, height;  // within the parent's client area
  int fontHeight;           // character height in pixels; 0: the window's font
  bool bold;
  int tabOrder;  // within the parent; -1 for a label, which takes no focus
  bool tabStop;
  // What a screen reader says for the control, and what it adds when asked for more.
  const char* accessibleName;
  const char* description;
};

inline constexpr int kClientWidth = 384;
inline constexpr int kClientHeight = 364;
inline constexpr int kWindowFontHeight = 11;
inline constexpr const char* kFontFamily = "Verdana";

// In tab order within each parent, which is also the stacking order: a control lies over every
// later one it overlaps (pCtrl over Panel1). A panel comes before the controls it holds.
inline constexpr ControlLayout kControls[] = {
    {"cbDrv", "Form1", ControlKind::DropDownList, 8, 8, 369, 21, 0, false, 0, true, "Drive",
     "The drive the firmware is written to"},
    {"pCtrl", "Form1", ControlKind::Panel, 8, 64, 369, 49, 0, false, 1, false, "Update or exit",
     "Holds Update and Exit once a drive can be updated"},
    {"bbFlash", "pCtrl", ControlKind::Button, 8, 8, 105, 30, 13, true, 0, true, "Update",
     "Writes the firmware this program carries to the drive"},
    {"btnExit", "pCtrl", ControlKind::Button, 248, 8, 100, 30, 13, true, 1, true, "Exit",
     "Ends the program without writing anything"},
    {"Panel1", "Form1", ControlKind::Panel, 16, 72, 361, 40, 11, true, 2, false, "Drive state",
     "Why no drive can be updated"},
    {"eUpdate", "Form1", ControlKind::ReadOnlyEdit, 120, 40, 257, 21, 11, true, 3, false, "Update F/W to",
     "The firmware version this program carries"},
    {"ProgressBar1", "Form1", ControlKind::ProgressBar, 8, 128, 369, 18, 0, false, 4, false, "Progress",
     "How far the update has come"},
    {"lblTransfer", "Form1", ControlKind::Label, 8, 152, 369, 16, 0, false, -1, false, "Sent",
     "Blocks or bytes of the firmware sent so far, and the time since the writing began"},
    // Two lines high: the longest status text is wider than the window and wraps onto the second.
    {"StatusBar1", "Form1", ControlKind::StatusBar, 0, 331, 384, 33, 0, false, 5, false, "Status",
     "What the program is doing"},
    {"Label2", "Form1", ControlKind::Label, 8, 40, 103, 16, 13, false, -1, false, "Update F/W to",
     "Names the version beside it"},
};

// The control of that name; nullptr when the form has none.
const ControlLayout* Find(std::string_view name);

// The character height a control is drawn with (its own, or the window's).
inline int FontHeightOf(const ControlLayout& c) { return c.fontHeight ? c.fontHeight : kWindowFontHeight; }

}  // namespace trevlomax::form_layout
