/*
 * The terminal's Window port keeps every value it is given, and once Show() has printed the whole
 * form, a later change to the caption, a drive or the panel text prints again on a line of its
 * own. Status, progress and transfer changes all go through DrawStatusLine, which redraws one line
 * in place with a carriage return, or, in line-per-change mode, prints a new line only when the
 * text differs. Anything that prints full lines calls EndStatusLine first, so it never lands on
 * the end of an open status line. Prompts read whole lines from the input, and end of input
 * answers No, Exit or just returns.
 */
#include "core/printable.h"
#include "front/console/console_window.h"

#include <algorithm>
#include <cctype>

#include "front/window_texts.h"

namespace trevlomax {

namespace {

// The bar's width in characters between its brackets.
constexpr int kBarWidth = 30;
// The console writes plain ASCII: a terminal's code page may have no middle dot.
constexpr const char* kTransferSeparatorAscii = ", ";

// Trims leading and trailing white space and lowercases, so " Yes\n" becomes "yes" and a line of
// spaces becomes empty, which the prompts treat as a bare Enter; each char is cast to unsigned
// char because isspace and tolower are undefined for negative values.
std::string Normalised(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  std::string t = s.substr(b, e - b);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

}  // namespace

ConsoleWindow::ConsoleWindow(std::istream& in, std::ostream& out, std::string defaultBoxTitle)
    : in_(in), out_(out), defaultBoxTitle_(std::move(defaultBoxTitle)) {}

// Before Show() the caption is only kept, for Show() to print in its banner.
void ConsoleWindow::SetCaption(const std::string& text) {
  caption_ = text;
  if (!shown_) return;
  EndStatusLine();
  out_ << "===" << caption_ << " ===\n";
}

void ConsoleWindow::SetUpdateText(const std::string& text) { updateText_ = text; }

void ConsoleWindow::AddDriveItem(const std::string& text) { items_.push_back(text); }

// An index out of range is ignored; once shown, only the changed drive is reprinted, marked
// "(updated)".
void ConsoleWindow::SetDriveItemText(int index, const std::string& text) {
  if (index < 0 || index >= DriveItemCount()) return;
  items_[static_cast<size_t>(index)] = text;
  if (shown_ && driveListVisible_) {
    EndStatusLine();
    PrintDrive(index, true);
  }
}

// Anything out of range becomes -1, which matches no index in PrintDrive, so no drive gets the " *
// " mark.
void ConsoleWindow::SetDriveSelection(int index) {
  selection_ = (index >= 0 && index < DriveItemCount()) ? index : -1;
}

// Printed only while the control panel is hidden, as Show() does.
void ConsoleWindow::SetPanelText(const std::string& text) {
  panelText_ = text;
  if (shown_ && !controlPanelVisible_) {
    EndStatusLine();
    out_ << panelText_ << "\n";
  }
}

void ConsoleWindow::ShowProgress(const Progress& progress) {
  progress_ = progress;
  DrawStatusLine();
}

void ConsoleWindow::ShowTransfer(const TransferProgress& transfer) {
  transfer_ = transfer;
  // In a log, done 3 of total 10 is skipped and 10 of 10 is drawn; a total of 0 is always drawn.
  if (linePerChange_ && transfer.total != 0 && transfer.done != transfer.total) return;
  DrawStatusLine();
}

void ConsoleWindow::SetStatusText(const std::string& text) {
  status_ = text;
  DrawStatusLine();
}

void ConsoleWindow::CloseWindow() {
  if (onClose_) onClose_();
}

// Clearing lastLine_ lets the same text be drawn again on the new line; in line-per-change mode
// lineOpen_ is never set, so this does nothing there and repeats stay suppressed.
void ConsoleWindow::EndStatusLine() {
  if (!lineOpen_) return;
  out_ << "\n";
  lineOpen_ = false;
  lastLine_.clear();
}

// One line, redrawn in place: the status text, then the bar and its percentage, then the
// transfer's count.
void ConsoleWindow::DrawStatusLine() {
  std::string line = status_;
  // Example: minimum 0, maximum 200, position 50 gives span 200 and reached 50, so done is
  // 50*30/200 = 7 marks and percent is 25; reached is a long long so reached*100 cannot overflow
  // int.
  const int span = progress_.maximum - progress_.minimum;
  const long long reached = progress_.position - progress_.minimum;
  // The bar is drawn only when there is a range and either some progress or a status text.
  if (span > 0 && (reached > 0 || !status_.empty())) {
    const int done = static_cast<int>(reached * kBarWidth / span);
    const int percent = static_cast<int>(reached * 100 / span);
    // Padding a short status to 20 characters keeps the bar starting in the same column.
    if (line.size() < 20) line.resize(20, ' ');
    line += " [" + std::string(static_cast<size_t>(done), '#') +
            std::string(static_cast<size_t>(kBarWidth - done), '.') + "] " + std::to_string(percent) + "%";
  }
  const std::string count = TransferText(transfer_, kTransferSeparatorAscii);
  if (!count.empty()) line += (line.empty() ? "" : "  ") + count;
  // An empty or unchanged line writes nothing.
  if (line.empty() || line == lastLine_) return;
  if (linePerChange_) {
    out_ << line << "\n" << std::flush;
    lastLine_ = line;
    return;
  }
  std::string padded = line;
  // Spaces cover what is left of a longer earlier line: a 40-character line followed by a
  // 30-character one gets 10 spaces.
  if (lineOpen_ && lastLine_.size() > line.size()) padded.resize(lastLine_.size(), ' ');
  out_ << "\r" << padded << std::flush;
  lineOpen_ = true;
  lastLine_ = line;
}

void ConsoleWindow::PrintDrive(int index, bool changed) {
  out_ << (index == selection_ ? " * " : "   ") << "[" << index << "] " << EscapedDriveText(items_[static_cast<size_t>(index)])
       << (changed ? "  (updated)" : "") << "\n";
}

// Flushing first makes the prompt visible before the blocking read; on end of input a newline
// keeps later output off the prompt's line.
bool ConsoleWindow::ReadLine(std::string& line) {
  out_.flush();
  if (!std::getline(in_, line)) {
    out_ << "\n";
    return false;
  }
  return true;
}

Answer ConsoleWindow::ShowMessage(const MessageBoxContent& box) {
  EndStatusLine();
  // A box without its own caption takes the title given at construction.
  out_ << "\n---- " << (box.hasCaption ? box.caption : defaultBoxTitle_) << " ----\n";
  out_ << (box.informationIcon ? "(i) " : "") << box.text << "\n";
  if (!box.detail.empty()) out_ << "Details: " << box.detail << "\n";
  std::string line;
  // Any line, or end of input, answers Ok.
  if (box.buttons == Buttons::Ok) {
    out_ << "[OK: press Enter] ";
    ReadLine(line);
    return Answer::Ok;
  }
  // Without a default an empty line asks again; with No as the default it answers No, as Enter
  // does in the window.
  for (;;) {
    out_ << (box.defaultNo ? "[Yes/No: y/N] " : "[Yes/No: y/n] ");
    // End of input answers No, so a closed input never loops or starts anything.
    if (!ReadLine(line)) return Answer::No;
    const std::string a = Normalised(line);
    if (a == "y" || a == "yes") return Answer::Yes;
    if (a == "n" || a == "no" || (a.empty() && box.defaultNo)) return Answer::No;
  }
}

void ConsoleWindow::WritePhaseStarted() {
  EndStatusLine();
  out_ << "The firmware is being written: this cannot be interrupted. Ctrl-C, closing the terminal and "
          "shutdown wait until the drive is finished.\n"
       << std::flush;
}

// Marks the form as shown, so later setters print their changes, then prints the banner, the drive
// list ("(none)" when empty), the update text and, with the panel hidden, the panel text.
void ConsoleWindow::Show() {
  shown_ = true;
  EndStatusLine();
  out_ << "\n===" << caption_ << " ===\n";
  if (driveListVisible_) {
    out_ << "Drives:\n";
    if (items_.empty()) out_ << "   (none)\n";
    for (int i = 0; i < DriveItemCount(); ++i) PrintDrive(i, false);
  }
  out_ << window_text::kUpdateLabel << updateText_ << "\n";
  if (!controlPanelVisible_) out_ << panelText_ << "\n";
}

// Only "u" or "update" returns true; end of input and any other nonempty word return false.
bool ConsoleWindow::AskForUpdate() {
  EndStatusLine();
  // A bare Enter (a stray newline in piped input) must not start a firmware write.
  for (;;) {
    out_ << "\nType u and Enter to Update, q to Exit: ";
    std::string line;
    if (!ReadLine(line)) return false;
    const std::string a = Normalised(line);
    if (a == "u" || a == "update") return true;
    if (!a.empty()) return false;
  }
}

// The line's content is ignored; end of input returns just the same.
void ConsoleWindow::WaitForExit() {
  EndStatusLine();
  out_ << "\nPress Enter to exit. ";
  std::string line;
  ReadLine(line);
}

}  // namespace trevlomax
