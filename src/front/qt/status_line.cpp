#include "front/qt/status_line.h"

#include <QPainter>

namespace trevlomax {

namespace {
constexpr int kSideMargin = 4;  // as far from the edge as QStatusBar puts its one-line message
}  // namespace

QRect StatusLine::TextArea() const { return rect().adjusted(kSideMargin, 1, -kSideMargin, -1); }

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().windowText().color());
  painter.drawText(TextArea(), kTextFlags, currentMessage());
}

}  // namespace trevlomax
