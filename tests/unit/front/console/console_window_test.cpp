// The console front-end: the window port on a terminal.
#include <gtest/gtest.h>

#include <sstream>

#include "front/console/console_window.h"
#include "front/console/status_line_guard.h"

namespace trevlomax::testing {
namespace {

struct BoxCase {
  Buttons buttons;
  std::string input;
  Answer expected;
  int prompts;  // how often the question was put
};

TEST(ConsoleWindow, BoxesAreAnsweredOnTheTerminal) {
  const BoxCase cases[] = {
      {Buttons::YesNo, "y\n", Answer::Yes, 1},        {Buttons::YesNo, "Yes\n", Answer::Yes, 1},
      {Buttons::YesNo, "n\n", Answer::No, 1},         {Buttons::YesNo, "", Answer::No, 1},
      {Buttons::YesNo, "maybe\n y\n", Answer::Yes, 2}, {Buttons::YesNo, "\n", Answer::No, 2},
      {Buttons::Ok, "\n", Answer::Ok, 1},             {Buttons::Ok, "", Answer::Ok, 1},
  };
  for (const BoxCase& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    ConsoleWindow w(in, out, "VXN Osmira");
    const Answer a = w.ShowMessage({"Line one\nline two", true, "Trevlo ", c.buttons, true, false, ""});
    EXPECT_EQ(a, c.expected) << c.input;
    const std::string text = out.str();
    EXPECT_NE(text.find("---- Trevlo  ----\n(i) Line one\nline two\n"), std::string::npos) << text;
    const std::string prompt = c.buttons == Buttons::Ok ? "[OK: press Enter]" : "[Yes/No: y/n]";
    size_t count = 0;
    for (size_t p = text.find(prompt); p != std::string::npos; p = text.find(prompt, p + 1)) ++count;
    EXPECT_EQ(count, size_t(c.prompts)) << c.input;
  }
}

TEST(ConsoleWindow, EnterAnswersNoWhereNoIsTheDefault) {
  const std::pair<std::string, Answer> rows[] = {{"\n", Answer::No}, {"y\n", Answer::Yes}, {"maybe\n\n", Answer::No}};
  for (const auto& [input, expected] : rows) {
    std::istringstream in(input);
    std::ostringstream out;
    ConsoleWindow w(in, out, "VXN Osmira");
    EXPECT_EQ(w.ShowMessage({"Again?", true, "Trevlo", Buttons::YesNo, true, true, ""}), expected) << input;
    EXPECT_NE(out.str().find("[Yes/No: y/N] "), std::string::npos) << out.str();
  }
}

TEST(ConsoleWindow, BoxWithoutCaptionShowsTheApplicationTitleAndNoIcon) {
  std::istringstream in("\n");
  std::ostringstream out;
  ConsoleWindow w(in, out, "VXN Osmira");
  w.ShowMessage({"The device does not match with this FW !!! ", false, "", Buttons::Ok, false, false, ""});
  EXPECT_EQ(out.str().find("\n---- VXN Osmira ----\nThe device does not match with this FW !!! \n"), 0u)
      << out.str();
}

TEST(ConsoleWindow, StatusAndProgressShareOneUpdatingLine) {
  std::istringstream in;
  std::ostringstream out;
  ConsoleWindow w(in, out, "VXN Osmira");
  ProgressState bar{w};
  bar.SetRange(0, 90);
  w.SetStatusText("Upload...");
  bar.SetPosition(45);
  bar.SetPosition(45);  // no change, no redraw
  w.SetStatusText("Update Successful");
  bar.SetPosition(500);  // held at the maximum
  EXPECT_EQ(bar.Get().position, 90);
  w.EndStatusLine();
  const std::string bar0 = "[" + std::string(30, '.') + "] 0%";
  const std::string bar50 = "[" + std::string(15, '#') + std::string(15, '.') + "] 50%";
  const std::string bar100 = "[" + std::string(30, '#') + "] 100%";
  const std::string expected = "\rUpload...            " + bar0 + "\rUpload...            " + bar50 +
                               "\rUpdate Successful    " + bar50 + "\rUpdate Successful    " + bar100 + "\n";
  EXPECT_EQ(out.str(), expected);
}

// On a terminal the status line has no line end while it stands; a note on stderr ends it first,
// so the two never share a line.
TEST(ConsoleWindow, ANoteOnStderrEndsTheStatusLineFirst) {
  std::istringstream in;
  std::ostringstream out, err;
  ConsoleWindow w(in, out, "VXN Osmira");
  {
    StatusLineGuard guard(err, [&w] { w.EndStatusLine(); });
    w.SetStatusText("Upload...");
    err << "trevlomax: note: one\n";
    err << "trevlomax: note: two\n";  // the line is already ended: nothing more on stdout
    w.SetStatusText("Reload");
  }
  err << "after";  // the guard is gone with its scope
  const std::string bar0 = " [" + std::string(30, '.') + "] 0%";
  EXPECT_EQ(out.str(), "\rUpload...           " + bar0 + "\n\rReload              " + bar0);
  EXPECT_EQ(err.str(), "trevlomax: note: one\ntrevlomax: note: two\nafter");
}

TEST(ConsoleWindow, UpdatePromptOnlyATypedUUpdates) {
  const std::pair<std::string, bool> rows[] = {{"u\n", true},  {"U\n", true},    {"update\n", true}, {"\nu\n", true},
                                               {"\n", false}, {"\n\n", false}, {"x\n", false},     {"", false},
                                               {"n\n", false}, {"\nq\n", false}};
  for (const auto& [input, update] : rows) {
    std::istringstream in(input);
    std::ostringstream out;
    ConsoleWindow w(in, out, "VXN Osmira");
    EXPECT_EQ(w.AskForUpdate(), update) << input;
  }
}

// Output to a log: one line per change, no carriage returns, the same change never twice.
TEST(ConsoleWindow, LinePerChangeForLogs) {
  std::istringstream in;
  std::ostringstream out;
  ConsoleWindow w(in, out, "VXN Osmira");
  w.SetLinePerChange(true);
  ProgressState bar{w};
  bar.SetRange(0, 10);
  w.SetStatusText("Upload...");
  bar.SetPosition(5);
  bar.SetPosition(5);
  w.SetStatusText("Update Successful");
  EXPECT_EQ(out.str().find('\r'), std::string::npos);
  EXPECT_EQ(out.str(),
            "Upload...            [..............................] 0%\n"
            "Upload...            [###############...............] 50%\n"
            "Update Successful    [###############...............] 50%\n");
}

// The transfer's count ends the status line, in ASCII; on a terminal each count redraws the line,
// in a log only the complete count gets a line, and an emptied count leaves the line as it was.
TEST(ConsoleWindow, TransferCountEndsTheStatusLine) {
  const TransferProgress second{TransferUnit::Blocks, 2, 3, 1000};
  const TransferProgress complete{TransferUnit::Blocks, 3, 3, 72000};
  const std::string bar = "[" + std::string(30, '.') + "] 0%";
  for (bool log : {false, true}) {
    std::istringstream in;
    std::ostringstream out;
    ConsoleWindow w(in, out, "VXN Osmira");
    w.SetLinePerChange(log);
    w.SetStatusText("Upload...");
    w.ShowTransfer(TransferProgress{});
    w.ShowTransfer(second);
    w.ShowTransfer(complete);
    w.EndStatusLine();
    const std::string line = "Upload...            " + bar;
    EXPECT_EQ(out.str(), log ? line + "\n" + line + "  Block 3 of 3, 1:12\n"
                             : "\r" + line + "\r" + line + "  Block 2 of 3, 0:01\r" + line + "  Block 3 of 3, 1:12\n");
  }
}

}  // namespace
}  // namespace trevlomax::testing
