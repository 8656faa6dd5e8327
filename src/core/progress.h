#pragma once
// The progress bar's state. The run holds it and windows only show it, so the command layer's
// count during a long command never depends on what a widget reports back.
namespace trevlomax {

class Feedback;

struct Progress {
  int minimum = 0;
  int maximum = 100;
  int position = 0;
  bool enabled = true;

  bool operator==(const Progress&) const = default;
};

class ProgressState {
 public:
  explicit ProgressState(Feedback& shownOn) : shownOn_(shownOn) {}

  const Progress& Get() const { return value_; }
  // A maximum below the minimum counts as the minimum; the position is kept inside the range.
  void SetRange(int minimum, int maximum);
  // Clamped to the range. Shown every time, even unchanged: each set is a step the user sees.
  void SetPosition(int position);
  void SetEnabled(bool enabled);

 private:
  Progress value_;
  Feedback& shownOn_;
};

}  // namespace trevlomax
