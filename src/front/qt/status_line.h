#pragma once
// StatusBar1: a status bar whose message wraps onto a second line instead of being cut off at the
// window's edge (the longest status text is wider than the window).
#include <QStatusBar>

namespace trevlomax {

class StatusLine : public QStatusBar {
  Q_OBJECT

 public:
  using QStatusBar::QStatusBar;

  // Where the message is drawn, and how it is laid out there.
  QRect TextArea() const;
  static constexpr int kTextFlags = Qt::AlignLeading | Qt::AlignVCenter | Qt::TextWordWrap;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace trevlomax
