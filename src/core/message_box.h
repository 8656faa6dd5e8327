#pragma once
// A message box as the run asks for it: its text, caption, buttons and default, and the answer.
#include <string>

namespace trevlomax {

enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

struct MessageBoxContent {
  std::string text;
  bool hasCaption = false;  // false: the toolkit's default title
  std::string caption;
  Buttons buttons = Buttons::Ok;
  bool informationIcon = false;
  // Yes/No: No is the button Enter presses (a reflex must not restart a computer).
  bool defaultNo = false;
  // More about the text (why it happened), shown apart from it; empty: nothing more.
  std::string detail{};
};

}  // namespace trevlomax
