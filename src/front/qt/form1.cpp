/*
 * TForm1 is the Qt form: it builds its widgets from the layout table, implements the Window port
 * by setting those widgets, and routes every widget signal through the controller's Guarded so an
 * exception is parked instead of passing through Qt. The constructor builds the controls before
 * Start() runs discovery, because discovery calls back into the Window port. The controller ends
 * Qt's loop with QCoreApplication::exit, and the close lock is kept both by removing the close box
 * and by refusing closeEvent.
 */
#include "core/printable.h"
#include "front/qt/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "front/form_layout.h"
#include "front/qt/form_fonts.h"
#include "front/qt/status_line.h"
#include "front/window_texts.h"

namespace trevlomax {

namespace {

// The close box and the system menu are removed and restored together.
constexpr Qt::WindowFlags kCloseMembers = Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
// CustomizeWindowHint shows only the hints listed, so the window has no maximise button.
constexpr Qt::WindowFlags kFormFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowMinimizeButtonHint | kCloseMembers |
                                       Qt::WindowStaysOnTopHint;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Placed and lettered as the form's layout table has it.
template <typename T>
T* Make(QWidget* parent, const char* name) {
  // Every name passed here must be in kControls, since Find's result is dereferenced unchecked.
  const form_layout::ControlLayout& c = *form_layout::Find(name);
  T* widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(c.x, c.y, c.width, c.height);
  // A fontHeight of 0 keeps the window's font set in BuildControls.
  if (c.fontHeight) widget->setFont(FormFont(c.fontHeight, c.bold));
  return widget;
}

// The control's accessible name, followed by what it shows now.
std::string NamedValue(const char* control, const std::string& value) {
  // For "StatusBar1" with "Writing" this gives "Status: Writing"; an empty value leaves the name
  // alone.
  const std::string name = form_layout::Find(control)->accessibleName;
  return value.empty() ? name : name + ": " + value;
}

QTimer* MakeTimer(QObject* parent, const char* name, int intervalMs) {
  auto* timer = new QTimer(parent);
  timer->setObjectName(QString::fromLatin1(name));
  timer->setInterval(intervalMs);
  return timer;
}

}  // namespace

TForm1::TForm1(const FormContext& context, QWidget* parent)
    : QWidget(parent, kFormFlags), controller_(context, [](int code) { QCoreApplication::exit(code); }) {
  BuildControls();
  controller_.Start(*this);
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(window_text::kFormCaption));
  setFixedSize(form_layout::kClientWidth, form_layout::kClientHeight);
  setFont(FormFont(form_layout::kWindowFontHeight, false));
  QPalette pal = palette();
  // The window's background takes the button colour.
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
  setAutoFillBackground(true);

  cbDrv = Make<QComboBox>(this, "cbDrv");
  cbDrv->setEditable(false);

  Label2 = Make<QLabel>(this, "Label2");
  Label2->setText(QString::fromUtf8(window_text::kUpdateLabel));

  eUpdate = Make<QLineEdit>(this, "eUpdate");
  eUpdate->setReadOnly(true);
  // With click focus only, Tab skips the version box while clicks still reach it.
  eUpdate->setFocusPolicy(Qt::ClickFocus);
  QPalette ep = eUpdate->palette();
  ep.setColor(QPalette::Base, pal.color(QPalette::Button));
  eUpdate->setPalette(ep);
  // Clicks on the version box are counted in eventFilter.
  eUpdate->installEventFilter(this);

  Panel1 = Make<QLabel>(this, "Panel1");
  Panel1->setText(QString::fromUtf8(window_text::kPanelBeforeDiscovery));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setAlignment(Qt::AlignCenter);

  // Made after Panel1, so it lies over it.
  pCtrl = Make<QFrame>(this, "pCtrl");
  pCtrl->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pCtrl->setAutoFillBackground(true);  // opaque, so that Panel1 is hidden beneath it
  // Hidden until SetControlPanelVisible shows it over Panel1.
  pCtrl->hide();

  bbFlash = Make<QPushButton>(pCtrl, "bbFlash");
  bbFlash->setText(QString::fromUtf8(window_text::kUpdateButton));
  // Disabled until SetFlashEnabled, which also makes it the default button.
  bbFlash->setEnabled(false);

  btnExit = Make<QPushButton>(pCtrl, "btnExit");
  btnExit->setText(QString::fromUtf8(window_text::kExitButton));
  // As in a dialog: Enter presses the focused button, elsewhere Update while it is enabled.
  bbFlash->setAutoDefault(true);
  btnExit->setAutoDefault(true);

  ProgressBar1 = Make<QProgressBar>(this, "ProgressBar1");
  // A range of 0 to 100 until ShowProgress sets the progress's own.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);

  lblTransfer = Make<QLabel>(this, "lblTransfer");

  StatusBar1 = Make<StatusLine>(this, "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);

  // Every table entry needs a widget of that object name made above, as findChild's result is used
  // unchecked.
  for (const form_layout::ControlLayout& c : form_layout::kControls) {
    QWidget* control = findChild<QWidget*>(QString::fromLatin1(c.name));
    control->setAccessibleName(QString::fromUtf8(c.accessibleName));
    control->setAccessibleDescription(QString::fromUtf8(c.description));
  }

  // Only the drive list and the two buttons are chained; the other controls take no Tab focus.
  setTabOrder(cbDrv, bbFlash);
  setTabOrder(bbFlash, btnExit);

  // Timer1 and Timer2 tick each second, Timer3 every 10 ms.
  Timer1 = MakeTimer(this, "Timer1", 1000);
  Timer2 = MakeTimer(this, "Timer2", 1000);
  Timer3 = MakeTimer(this, "Timer3", 10);

  connect(cbDrv, &QComboBox::activated, this, [this] { controller_.Guarded([this] { cbDrvChange(); }); });
  connect(bbFlash, &QPushButton::clicked, this, [this] { controller_.Guarded([this] { bbFlashClick(); }); });
  connect(btnExit, &QPushButton::clicked, this, [this] { controller_.Guarded([this] { btnExitClick(); }); });
  // Timer1 and Timer2 tick with nothing to do: they are kept for the form's own timing only.
  connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
  Timer1->start();
  Timer2->start();
  Timer3->start();
}

// Handlers.

void TForm1::cbDrvChange() { controller_.cbDrvChange(cbDrv->currentIndex()); }

void TForm1::bbFlashClick() { controller_.bbFlashClick(); }

void TForm1::FormClose() { controller_.FormClose(); }

void TForm1::btnExitClick() { controller_.btnExitClick(); }

void TForm1::eUpdateClick() { controller_.eUpdateClick(); }

void TForm1::Timer3Timer() {
  // Timer3 stops for good once the controller reports its one tick.
  if (controller_.Timer3Timer()) Timer3->stop();
}

void TForm1::StartHiddenRun() {
  // A hidden update's exception is parked and ends the loop like any handler's.
  controller_.Guarded([this] { controller_.RunHiddenUpdate(); });
}

void TForm1::Activate() {
  // Each call is counted; a visible form is restored and raised, and an open modal box is raised
  // above it so the question is not hidden behind the form.
  ++activations_;
  if (isVisible()) {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  }
  if (QWidget* box = QApplication::activeModalWidget()) {
    box->raise();
    box->activateWindow();
  }
}

// Events.

void TForm1::closeEvent(QCloseEvent* event) {
  // Some window managers keep the close box despite the hint; the lock holds here as well.
  if (controller_.RefusesClose()) {
    event->ignore();
    return;
  }
  // The event is accepted even when FormClose throws; the exception is parked for after the loop.
  controller_.Guarded([this] { FormClose(); });
  event->accept();
}

// Enter where no button has the focus (the drive list) presses the default button, Update, when
// it can be pressed; a focused button takes Enter itself before it reaches the form.
void TForm1::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad modifier is masked off so keypad Enter counts; isDefault holds only while Update is
  // enabled, and isVisibleTo is false while pCtrl is hidden.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && bbFlash->isDefault() && bbFlash->isVisibleTo(this)) {
    bbFlash->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == eUpdate && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Only a left-button release inside the box counts as a click, so a press dragged off it is
    // not counted; the event still goes on to the base filter.
    if (mouse->button() == Qt::LeftButton && eUpdate->rect().contains(mouse->position().toPoint()))
      controller_.Guarded([this] { eUpdateClick(); });
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
  // Centred once, on the first show, in the screen's available area: a centre of (960, 520) and a
  // 384 by 364 form give a top-left corner of (768, 338).
  if (!centred_) {
    centred_ = true;
    if (QScreen* s = screen()) {
      const QRect area = s->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  QWidget::showEvent(event);
}

// Window port.

void TForm1::SetCaption(const std::string& text) { setWindowTitle(Q(text)); }
void TForm1::SetUpdateText(const std::string& text) { eUpdate->setText(Q(text)); }
std::string TForm1::UpdateText() const { return eUpdate->text().toStdString(); }
void TForm1::AddDriveItem(const std::string& text) { cbDrv->addItem(Q(ReplacedDriveText(text))); }
int TForm1::DriveItemCount() const { return cbDrv->count(); }
void TForm1::SetDriveItemText(int index, const std::string& text) {
  if (index >= 0 && index < cbDrv->count()) cbDrv->setItemText(index, Q(ReplacedDriveText(text)));
}
void TForm1::SetDriveSelection(int index) {
  // An index out of range gives -1, which clears the list's selection.
  cbDrv->setCurrentIndex(index >= 0 && index < cbDrv->count() ? index : -1);
}
int TForm1::DriveSelection() const { return cbDrv->currentIndex(); }
void TForm1::FocusDriveList() { cbDrv->setFocus(); }
void TForm1::SetDriveListVisible(bool visible) { cbDrv->setVisible(visible); }
void TForm1::SetControlPanelVisible(bool visible) { pCtrl->setVisible(visible); }
void TForm1::SetPanelText(const std::string& text) { Panel1->setText(Q(text)); }
void TForm1::SetFlashEnabled(bool enabled) {
  bbFlash->setEnabled(enabled);
  // The default flag follows enabled, so Enter presses Update only while it can be pressed.
  bbFlash->setDefault(enabled);
}
void TForm1::SetExitEnabled(bool enabled) { btnExit->setEnabled(enabled); }
// Only Timer2 follows this switch.
void TForm1::SetUpdateTimerEnabled(bool enabled) {
  if (enabled) {
    Timer2->start();
  } else {
    Timer2->stop();
  }
}
void TForm1::ShowProgress(const Progress& progress) {
  ProgressBar1->setRange(progress.minimum, progress.maximum);
  ProgressBar1->setValue(progress.position);
  ProgressBar1->setEnabled(progress.enabled);
}
// A screen reader reads a label or a status bar by its accessible name: the name carries the text.
void TForm1::ShowTransfer(const TransferProgress& transfer) {
  const std::string text = TransferText(transfer);
  lblTransfer->setText(Q(text));
  // The accessible name carries the text as well, so a screen reader announces the count.
  lblTransfer->setAccessibleName(Q(NamedValue("lblTransfer", text)));
}
void TForm1::SetStatusText(const std::string& text) {
  StatusBar1->showMessage(Q(text));
  StatusBar1->setAccessibleName(Q(NamedValue("StatusBar1", text)));
}

// One change of the flags: the close box and the system menu go and come back together,
// the minimise member stays as it is.
void TForm1::SetBorderIcons(Qt::WindowFlags flags) {
  // overrideWindowFlags changes the flags without hiding and re-creating the window, and an
  // existing native window gets the same flags directly.
  overrideWindowFlags(flags);
  if (QWindow* handle = windowHandle()) handle->setFlags(flags);
}

void TForm1::LockCloseButton() {
  controller_.LockClose();
  // The controller's lock also makes closeEvent refuse a close from a window manager that keeps
  // the close box.
  SetBorderIcons(windowFlags() & ~kCloseMembers);
}

void TForm1::UnlockCloseButton() {
  controller_.UnlockClose();
  SetBorderIcons(windowFlags() | kCloseMembers);
}

void TForm1::CloseWindow() {
  // Marked as the run's own close, so closeEvent lets it through the lock.
  controller_.CloseFromCode([this] { close(); });
}

Answer TForm1::ShowMessage(const MessageBoxContent& message) {
  // The box has the form as its parent only while the form is visible; a hidden run's box stands
  // alone.
  QMessageBox box(isVisible() ? this : nullptr);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Without a caption the box is titled with the application's name.
  box.setWindowTitle(message.hasCaption ? Q(message.caption) : QApplication::applicationName());
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(message.text));
  box.setIcon(message.informationIcon ? QMessageBox::Information : QMessageBox::NoIcon);
  if (!message.detail.empty()) box.setDetailedText(Q(message.detail));
  if (message.buttons == Buttons::Ok) {
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
  }
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(message.defaultNo ? QMessageBox::No : QMessageBox::Yes);
  // Escape or the box's close button answers No.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

// Handles pending events, so the form redraws and takes clicks during long work on this thread.
void TForm1::ProcessEvents() { QCoreApplication::processEvents(); }

// The termination request reaches the controller, which ends the loop with code 0 only while the
// loop runs.
void TForm1::RequestTermination() { controller_.RequestTermination(); }

}  // namespace trevlomax
