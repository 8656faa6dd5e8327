#pragma once
// Answers the modal message boxes of a test as they come up, and records them. A box left
// open past the watchdog is closed and reported, so that a test fails instead of hanging.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <vector>

namespace trevlomax::testing {

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool formVisible = false;  // whether the main window was on screen when the box came up
  QString detailedText;
};

class BoxAnswerer {
 public:
  // `answers` are pressed in order; when they run out, the box's No (or OK) is pressed.
  explicit BoxAnswerer(std::deque<QMessageBox::StandardButton> answers = {}, int watchdogMs = 5000)
      : answers_(std::move(answers)), watchdogMs_(watchdogMs) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(5);
  }

  std::vector<SeenBox> seen;
  bool watchdogFired = false;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // Boxes made one after another may share an address: mark the ones already seen.
    if (!box->property("seenByAnswerer").toBool()) {
      box->setProperty("seenByAnswerer", true);
      since_.start();
      seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), FormVisible(),
                      box->detailedText()});
      QMessageBox::StandardButton answer = QMessageBox::NoButton;
      if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
      } else {
        answer = (box->standardButtons() & QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
      }
      if (QAbstractButton* b = box->button(answer)) {
        b->click();
        return;
      }
    }
    if (since_.elapsed() > watchdogMs_) {
      watchdogFired = true;
      box->reject();
    }
  }

  static bool FormVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("Form1") && w->isVisible()) return true;
    return false;
  }

  std::deque<QMessageBox::StandardButton> answers_;
  int watchdogMs_;
  QTimer poll_;
  QElapsedTimer since_;
};

}  // namespace trevlomax::testing
