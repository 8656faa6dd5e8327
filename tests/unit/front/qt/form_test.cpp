// The main window: controls, border icons, handlers, the unlock count, PumpingSleep.
#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <cstring>
#include <vector>

#include "command/command_layer.h"
#include "front/qt/form1.h"
#include "front/qt/status_line.h"
#include "run/texts.h"
#include "support/box_answerer.h"
#include "support/form_rig.h"

using namespace trevlomax;
using namespace trevlomax::testing;

namespace {

// Counts how often pending events were processed: each delivery posts the next event, which
// the same pass does not deliver.
class EventPassCounter : public QObject {
 public:
  int passes = 0;
  void Arm() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    ++passes;
    Arm();
    return true;
  }
};

}  // namespace

class FormTest : public QObject {
  Q_OBJECT

 private slots:
  void controlGeometry_data();
  void controlGeometry();
  void designState();
  void fonts();
  void stackingAndTabOrder();
  void lockUnlockKeepsMinimise();
  void lockedWindowRefusesClose();
  void closeAndExitReleaseOnce_data();
  void closeAndExitReleaseOnce();
  void unlockCount();
  void clickDuringUpdateDoesNotEnableUpdate();
  void enterPressesUpdate();
  void statusTextsShowWhole();
  void everyControlHasAnAccessibleName();
  void transferLineFollowsTheImage();
  void drivePickSetsSelectedDrive();
  void drivePickDuringUpdateChangesNothing();
  void timer3StopsOnceADriveIsAccepted();
  void pumpingSleep_data();
  void pumpingSleep();
  void discoveryWithoutDrives();
  void messageBoxForms();
};

void FormTest::controlGeometry_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parentName");
  QTest::addColumn<QRect>("geometry");
  QTest::newRow("cbDrv") << "cbDrv" << "Form1" << QRect(8, 8, 369, 21);
  QTest::newRow("Label2") << "Label2" << "Form1" << QRect(8, 40, 103, 16);
  QTest::newRow("eUpdate") << "eUpdate" << "Form1" << QRect(120, 40, 257, 21);
  QTest::newRow("Panel1") << "Panel1" << "Form1" << QRect(16, 72, 361, 40);
  QTest::newRow("pCtrl") << "pCtrl" << "Form1" << QRect(8, 64, 369, 49);
  QTest::newRow("bbFlash") << "bbFlash" << "pCtrl" << QRect(8, 8, 105, 30);
  QTest::newRow("btnExit") << "btnExit" << "pCtrl" << QRect(248, 8, 100, 30);
  QTest::newRow("ProgressBar1") << "ProgressBar1" << "Form1" << QRect(8, 128, 369, 18);
  QTest::newRow("lblTransfer") << "lblTransfer" << "Form1" << QRect(8, 152, 369, 16);
  // Two lines high, at the window's bottom edge: the longest status text wraps instead of being cut.
  QTest::newRow("StatusBar1") << "StatusBar1" << "Form1" << QRect(0, 331, 384, 33);
}

void FormTest::controlGeometry() {
  QFETCH(QString, name);
  QFETCH(QString, parentName);
  QFETCH(QRect, geometry);
  FormRig rig;
  TForm1 form(rig.context);
  auto* w = form.findChild<QWidget*>(name);
  QVERIFY(w);
  QCOMPARE(w->parentWidget()->objectName(), parentName);
  QCOMPARE(w->geometry(), geometry);
}

void FormTest::designState() {
  FormRig rig;
  TForm1 form(rig.context);
  QCOMPARE(form.objectName(), QStringLiteral("Form1"));
  QCOMPARE(form.windowTitle(), QStringLiteral("Trevlomax v8.75-F"));
  QCOMPARE(form.size(), QSize(384, 364));
  QCOMPARE(form.minimumSize(), QSize(384, 364));
  QCOMPARE(form.maximumSize(), QSize(384, 364));
  const Qt::WindowFlags f = form.windowFlags();
  QVERIFY(f & Qt::WindowMinimizeButtonHint);
  QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
  QVERIFY(f & Qt::WindowCloseButtonHint);
  QVERIFY(f & Qt::WindowSystemMenuHint);
  QVERIFY(f & Qt::WindowStaysOnTopHint);

  // Kinds and texts.
  QVERIFY(qobject_cast<QComboBox*>(form.cbDrv));
  QVERIFY(!form.cbDrv->isEditable());
  QCOMPARE(form.Label2->text(), QStringLiteral("Update F/W to "));
  QCOMPARE(form.Panel1->text(), QStringLiteral("Can't recognize device!"));
  QCOMPARE(form.bbFlash->text(), QStringLiteral("Update"));
  QCOMPARE(form.btnExit->text(), QStringLiteral("Exit"));
  QVERIFY(!form.bbFlash->isEnabled());
  QVERIFY(form.btnExit->isEnabled());
  QVERIFY(form.pCtrl->isHidden());
  QVERIFY(!form.cbDrv->isHidden());
  QVERIFY(form.eUpdate->isReadOnly());
  QVERIFY(form.eUpdate->text().isEmpty());
  QCOMPARE(form.ProgressBar1->minimum(), 0);
  QCOMPARE(form.ProgressBar1->maximum(), 100);
  QCOMPARE(form.ProgressBar1->value(), 0);
  QVERIFY(form.ProgressBar1->isEnabled());
  QVERIFY(form.StatusBar1->currentMessage().isEmpty());
  QVERIFY(form.lblTransfer->text().isEmpty());
  // The edit boxes of old are gone: no code read them.
  for (const char* gone : {"eA", "eB", "eC", "eD", "eE", "eF"}) QVERIFY(!form.findChild<QWidget*>(QLatin1String(gone)));

  // Timers run from the moment the window exists.
  const std::pair<QTimer*, int> timers[] = {{form.Timer1, 1000}, {form.Timer2, 1000}, {form.Timer3, 10}};
  for (auto [timer, interval] : timers) {
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), interval);
  }
  QCOMPARE(form.Timer1->objectName(), QStringLiteral("Timer1"));

  // The window port writes where the other parts expect it.
  form.SetStatusText("Upload...");
  QCOMPARE(form.StatusBar1->currentMessage(), QStringLiteral("Upload..."));
  form.ShowProgress({.minimum = 0, .maximum = 90, .position = 45, .enabled = false});
  QCOMPARE(form.ProgressBar1->maximum(), 90);
  QCOMPARE(form.ProgressBar1->value(), 45);
  QVERIFY(!form.ProgressBar1->isEnabled());
  form.SetUpdateText("1.03");
  QCOMPARE(form.UpdateText(), std::string("1.03"));
}

void FormTest::fonts() {
  FormRig rig;
  TForm1 form(rig.context);
  struct Row {
    QWidget* w;
    int px;
    bool bold;
  } rows[] = {{&form, 11, false},         {form.Label2, 13, false}, {form.eUpdate, 11, true},
              {form.Panel1, 11, true},    {form.bbFlash, 13, true}, {form.btnExit, 13, true},
              {form.cbDrv, 11, false},    {form.lblTransfer, 11, false}, {form.StatusBar1, 11, false}};
  for (const Row& r : rows) {
    QCOMPARE(r.w->font().pixelSize(), r.px);
    QCOMPARE(r.w->font().bold(), r.bold);
    const QString family = QFontInfo(r.w->font()).family();
    QVERIFY2(family == QLatin1String("Verdana") || family == QLatin1String("DejaVu Sans"), qPrintable(family));
  }
}

void FormTest::stackingAndTabOrder() {
  FormRig rig;
  TForm1 form(rig.context);
  form.SetControlPanelVisible(true);
  form.show();
  // Where the two panels overlap, pCtrl is on top.
  QWidget* hit = form.childAt(QPoint(200, 90));
  QVERIFY(hit == form.pCtrl || form.pCtrl->isAncestorOf(hit));
  QVERIFY(form.pCtrl->autoFillBackground());
  // Between Update and Exit nothing of Panel1's text shows through.
  const QImage image = form.grab().toImage();
  const QColor face = form.pCtrl->palette().color(QPalette::Window);
  int through = 0;
  for (int x = 125; x < 250; ++x)
    for (int y = 80; y < 104; ++y) through += image.pixelColor(x, y) != face;
  QCOMPARE(through, 0);

  QVERIFY(form.eUpdate->focusPolicy() == Qt::ClickFocus);
  QList<QWidget*> order;
  QWidget* w = form.cbDrv;
  do {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&form)) order << w;
    w = w->nextInFocusChain();
  } while (w != form.cbDrv && order.size() < 20);
  const QList<QWidget*> expected = {form.cbDrv, form.bbFlash, form.btnExit};
  QCOMPARE(order, expected);
}

void FormTest::lockUnlockKeepsMinimise() {
  for (bool minimise : {true, false}) {
    FormRig rig;
    TForm1 form(rig.context);
    form.setWindowFlag(Qt::WindowMinimizeButtonHint, minimise);
    form.show();
    form.LockCloseButton();
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowSystemMenuHint));
    QVERIFY(!(form.windowHandle()->flags() & Qt::WindowCloseButtonHint));
    QCOMPARE(bool(form.windowFlags() & Qt::WindowMinimizeButtonHint), minimise);
    QVERIFY(form.isVisible());
    form.UnlockCloseButton();
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowSystemMenuHint);
    QVERIFY(form.windowHandle()->flags() & Qt::WindowCloseButtonHint);
    QCOMPARE(bool(form.windowFlags() & Qt::WindowMinimizeButtonHint), minimise);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.isVisible());
  }
}

void FormTest::lockedWindowRefusesClose() {
  FormRig rig;
  TForm1 form(rig.context);
  form.show();
  form.LockCloseButton();
  QVERIFY(!form.close());
  QVERIFY(form.isVisible());
  QVERIFY(!form.TerminationRequested());
  QCOMPARE(rig.transport.releaseCalls, 0);
  form.UnlockCloseButton();
  QVERIFY(form.close());
  QVERIFY(form.TerminationRequested());
  QCOMPARE(rig.transport.releaseCalls, 1);
}

void FormTest::closeAndExitReleaseOnce_data() {
  QTest::addColumn<int>("how");
  QTest::newRow("close box") << 0;
  QTest::newRow("Exit") << 1;
  QTest::newRow("close from another part") << 2;
}

void FormTest::closeAndExitReleaseOnce() {
  QFETCH(int, how);
  FormRig rig;
  TForm1 form(rig.context);
  form.SetControlPanelVisible(true);
  form.show();
  QCOMPARE(rig.transport.openCalls, 1);
  if (how == 0) form.close();
  if (how == 1) QTest::mouseClick(form.btnExit, Qt::LeftButton);
  if (how == 2) form.CloseWindow();
  QVERIFY(form.TerminationRequested());
  QCOMPARE(rig.transport.releaseCalls, 1);
  // A later shut-down (the close after Exit, an error exit) releases nothing more.
  form.FormClose();
  form.close();
  QCOMPARE(rig.transport.releaseCalls, 1);
  QCOMPARE(form.session().exitCode, 0);
}

void FormTest::unlockCount() {
  FormRig rig;
  TForm1 form(rig.context);
  form.SetControlPanelVisible(true);
  form.show();
  for (int click = 1; click < kUnlockClicks; ++click) {
    QTest::mouseClick(form.eUpdate, Qt::LeftButton);
    QVERIFY(!form.bbFlash->isEnabled());
  }
  QTest::mouseClick(form.eUpdate, Qt::LeftButton);
  QVERIFY(form.bbFlash->isEnabled());
  // The click after it changes nothing.
  form.SetFlashEnabled(false);
  QTest::mouseClick(form.eUpdate, Qt::LeftButton);
  QVERIFY(!form.bbFlash->isEnabled());
  // The count wraps at 256 and enables again when it comes round to the unlock count.
  for (int click = kUnlockClicks + 2; click < 256 + kUnlockClicks; ++click) form.eUpdateClick();
  QVERIFY(!form.bbFlash->isEnabled());
  form.eUpdateClick();
  QVERIFY(form.bbFlash->isEnabled());
}

void FormTest::clickDuringUpdateDoesNotEnableUpdate() {
  FormRig rig;
  int updates = 0;
  TForm1* formPtr = nullptr;
  rig.context.runUpdate = [&](Session& s) {
    ++updates;
    s.window.SetFlashEnabled(false);
    s.window.SetExitEnabled(false);
    s.window.LockCloseButton();
    for (int i = 0; i < kUnlockClicks; ++i) QTest::mouseClick(formPtr->eUpdate, Qt::LeftButton);
    QVERIFY(!formPtr->bbFlash->isEnabled());
    formPtr->bbFlashClick();  // a click that got through anyway starts nothing
    QCOMPARE(updates, 1);
  };
  TForm1 form(rig.context);
  formPtr = &form;
  form.SetControlPanelVisible(true);
  form.SetFlashEnabled(true);
  form.show();
  QTest::mouseClick(form.bbFlash, Qt::LeftButton);
  QCOMPARE(updates, 1);
  QVERIFY(!form.session().update.running);
  // The unlock reached during the update takes effect once the procedure has ended.
  QVERIFY(form.bbFlash->isEnabled());
}

// Enter presses the focused button; in the drive list it presses Update, the default button,
// only while Update can be pressed.
void FormTest::enterPressesUpdate() {
  FormRig rig;
  int updates = 0;
  rig.context.runUpdate = [&](Session&) { ++updates; };
  TForm1 form(rig.context);
  form.SetControlPanelVisible(true);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTest::keyClick(form.cbDrv, Qt::Key_Return);
  QCOMPARE(updates, 0);
  QVERIFY(!form.bbFlash->isDefault());
  form.SetFlashEnabled(true);
  QVERIFY(form.bbFlash->isDefault());
  QTest::keyClick(form.cbDrv, Qt::Key_Return);
  QCOMPARE(updates, 1);
  form.bbFlash->setFocus();
  QTest::keyClick(form.bbFlash, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(updates, 2);
  form.SetFlashEnabled(false);
  QTest::keyClick(form.cbDrv, Qt::Key_Return);
  QCOMPARE(updates, 2);
}

// Every status text fits the status line whole, at the line's own font: the longest wraps onto
// its second line and is not cut off at the window's edge.
void FormTest::statusTextsShowWhole() {
  FormRig rig;
  TForm1 form(rig.context);
  const QFontMetrics metrics(form.StatusBar1->font());
  const QRect area = form.StatusBar1->TextArea();
  for (const char* text : {texts::kStatusUpload, texts::kStatusSuccessful, command_text::Update,
                           command_text::PleaseWait, command_text::Reload, command_text::TimeoutSetFail}) {
    const QRect needed = metrics.boundingRect(area, StatusLine::kTextFlags, QString::fromUtf8(text));
    QVERIFY2(area.contains(needed), text);
  }
}

// A screen reader has a name and a description for every control that shows or takes the focus.
void FormTest::everyControlHasAnAccessibleName() {
  FormRig rig;
  TForm1 form(rig.context);
  form.SetControlPanelVisible(true);
  int named = 0;
  for (QWidget* parent : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.pCtrl)}) {
    for (QWidget* control : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!control->isVisibleTo(&form) && control->focusPolicy() == Qt::NoFocus) continue;
      QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
      QVERIFY2(!control->accessibleDescription().isEmpty(), qPrintable(control->objectName()));
      ++named;
    }
  }
  QCOMPARE(form.bbFlash->accessibleName(), QStringLiteral("Update"));
  QCOMPARE(form.cbDrv->accessibleName(), QStringLiteral("Drive"));
  QCOMPARE(named, 10);  // eight on the form, Update and Exit in pCtrl: none was left out
}

// The line below the bar counts the bytes of the passes as they go out, with the time from the
// run's clock since the write phase began, and keeps the final count once the update has ended.
void FormTest::transferLineFollowsTheImage() {
  FormRig rig;  // MXA-512: WRITE BUFFER passes of 64 and 184 blocks of 8192 bytes
  rig.transport.devices.push_back(DeviceId{1, 0, 0, 0, 5});
  std::vector<uint8_t> identity(96, 0);
  std::memcpy(identity.data() + 8, "TREVLO  DVD-RW MXA-512  1.03", 28);
  rig.transport.OnCdb({0x12}, ScriptedAnswer::Data(identity));
  rig.context.silentMode = 1;
  rig.context.discover = [](Session& s) {
    s.command.InitAspiTransport();
    s.window.AddDriveItem("TREVLO  DVD-RW MXA-512  1.02");
    s.window.SetUpdateText("1.03");
    ConvertTransferParameters(s.package, s.params);
    s.discovery.BootStateFound = 1;
    s.discovery.UpdateList[0] = 0;
    s.discovery.UpdateCount = 1;
  };
  TForm1* formPtr = nullptr;
  int writes = 0;
  QStringList seen;  // the line while the 1st and the 101st block are on their way
  rig.transport.When(
      [&](const TransportRequest& r) {
        if (r.cdb[0] != 0x3B || !formPtr) return false;
        if (++writes == 1 || writes == 101) seen << formPtr->lblTransfer->text();
        rig.clock.SleepMs(100);  // each block takes a tenth of a second
        return false;
      },
      ScriptedAnswer::Good());
  TForm1 form(rig.context);
  formPtr = &form;
  form.SetControlPanelVisible(true);
  form.show();
  form.bbFlashClick();

  QCOMPARE(writes, 248);
  QCOMPARE(seen, (QStringList{QString::fromUtf8("Byte 8192 of 2031616 \xC2\xB7 0:00"),
                              QString::fromUtf8("Byte 827392 of 2031616 \xC2\xB7 0:10")}));
  QCOMPARE(form.lblTransfer->text(), QString::fromUtf8("Byte 2031616 of 2031616 \xC2\xB7 0:24"));
  QVERIFY(form.lblTransfer->isVisible());
  // A screen reader reads the count with the line's name.
  QCOMPARE(form.lblTransfer->accessibleName(), QString::fromUtf8("Sent: Byte 2031616 of 2031616 \xC2\xB7 0:24"));
  QCOMPARE(form.StatusBar1->currentMessage(), QStringLiteral("Update Successful"));
  // The README's picture of the window is this moment: TREVLOMAX_SCREENSHOT=FILE.png saves it.
  const QString shot = qEnvironmentVariable("TREVLOMAX_SCREENSHOT");
  if (!shot.isEmpty()) QVERIFY(form.grab().save(shot));
}

void FormTest::drivePickSetsSelectedDrive() {
  FormRig rig;
  rig.context.discover = [](Session& s) {
    s.command.InitAspiTransport();
    for (const char* name : {"A", "B", "C"}) s.window.AddDriveItem(name);
    s.window.SetDriveSelection(2);
    s.discovery.UpdateList[0] = 2;
    s.discovery.UpdateCount = 1;
  };
  TForm1 form(rig.context);
  form.show();
  QSignalSpy spy(form.cbDrv, &QComboBox::activated);
  form.cbDrv->setFocus();
  QTest::keyClick(form.cbDrv, Qt::Key_Up);  // the user picks the item above
  QCOMPARE(spy.count(), 1);
  QCOMPARE(form.session().command.SelectedDrive, 1);
  QCOMPARE(form.session().discovery.UpdateCount, 1);
  QCOMPARE(form.session().discovery.UpdateList[0], 2);
  form.cbDrv->setCurrentIndex(-1);
  form.cbDrvChange();
  QCOMPARE(form.session().command.SelectedDrive, 255);
}

// While the update procedure runs, picks in the drive list by keyboard, wheel and mouse leave
// every command on the drive being updated, and the list goes back to showing it.
void FormTest::drivePickDuringUpdateChangesNothing() {
  FormRig rig;
  for (uint8_t target : {0, 1, 2}) rig.transport.devices.push_back(DeviceId{1, 0, target, 0, 5});
  // The drive reports the version sent once it is back: the update succeeds.
  std::vector<uint8_t> identity(96, 0);
  std::memcpy(identity.data() + 32, "1.03", 4);
  rig.transport.OnCdb({0x12}, ScriptedAnswer::Data(identity));
  rig.context.silentMode = 1;  // no restart question at the end
  rig.context.discover = [](Session& s) {
    s.command.InitAspiTransport();
    for (const char* name : {"A", "B", "C"}) s.window.AddDriveItem(name);
    ConvertTransferParameters(s.package, s.params);
    s.discovery.BootStateFound = 1;  // no version questions
    s.discovery.UpdateList[0] = 1;
    s.discovery.UpdateCount = 1;
  };
  TForm1* formPtr = nullptr;
  int writes = 0;
  // Each pick happens while a block of the image is on its way.
  rig.transport.When(
      [&](const TransportRequest& r) {
        if (r.cdb[0] != 0x3B || !formPtr) return false;
        QComboBox* list = formPtr->cbDrv;
        switch (++writes) {
          case 10: QTest::keyClick(list, Qt::Key_Down); break;
          case 20: QTest::keyClick(list, Qt::Key_Up); break;
          case 30: {
            QWheelEvent wheel(QPointF(5, 5), list->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list, &wheel);
            break;
          }
          case 40:
            list->setCurrentIndex(0);  // a mouse pick: the item changes, then activated
            emit list->activated(0);
            break;
          default: break;
        }
        return false;
      },
      ScriptedAnswer::Good());
  TForm1 form(rig.context);
  formPtr = &form;
  form.SetControlPanelVisible(true);
  form.show();
  form.cbDrv->setFocus();
  form.bbFlashClick();

  QVERIFY(writes >= 248);
  for (const RecordedRequest& r : rig.transport.requests) QCOMPARE(r.address, uint16_t{0x0101});
  QCOMPARE(form.cbDrv->currentIndex(), 1);
  QCOMPARE(form.session().command.SelectedDrive, 1);
}

void FormTest::timer3StopsOnceADriveIsAccepted() {
  {
    FormRig rig;
    TForm1 form(rig.context);
    QTest::qWait(50);
    QVERIFY(form.Timer3->isActive());
  }
  FormRig rig;
  rig.context.discover = [](Session& s) { s.discovery.UpdateCount = 1; };
  TForm1 form(rig.context);
  QTRY_VERIFY_WITH_TIMEOUT(!form.Timer3->isActive(), 2000);
  QCOMPARE(form.state().timer3Ticks, 0u);
}

void FormTest::pumpingSleep_data() {
  QTest::addColumn<int>("ms");
  QTest::addColumn<int>("passes");
  QTest::addColumn<std::vector<uint32_t>>("sleeps");
  QTest::newRow("1000") << 1000 << 0 << std::vector<uint32_t>{1000};
  QTest::newRow("2000") << 2000 << 1 << std::vector<uint32_t>{1000, 1000};
  QTest::newRow("3000") << 3000 << 2 << std::vector<uint32_t>{1000, 1000, 1000};
  QTest::newRow("1500") << 1500 << 1 << std::vector<uint32_t>{1000, 500};
  QTest::newRow("0") << 0 << 0 << std::vector<uint32_t>{};
}

void FormTest::pumpingSleep() {
  QFETCH(int, ms);
  QFETCH(int, passes);
  QFETCH(std::vector<uint32_t>, sleeps);
  FormRig rig;
  TForm1 form(rig.context);
  QCoreApplication::processEvents();
  EventPassCounter counter;
  counter.Arm();
  PumpingSleep(form.session(), ms);
  QCOMPARE(counter.passes, passes);
  QCOMPARE(rig.clock.sleeps, sleeps);
}

void FormTest::discoveryWithoutDrives() {
  FormRig rig;
  rig.context.discover = nullptr;  // the real discovery: the transport shows no drive
  BoxAnswerer answerer;
  TForm1 form(rig.context);
  QCOMPARE(answerer.seen.size(), size_t{1});
  QCOMPARE(answerer.seen[0].title, QStringLiteral("Trevlo"));
  QCOMPARE(answerer.seen[0].text,
           QStringLiteral("You don't have administrator right to process.\n or No device is recognized!"));
  QCOMPARE(answerer.seen[0].icon, QMessageBox::Information);
  QVERIFY(!answerer.seen[0].formVisible);
  QCOMPARE(form.windowTitle(), QStringLiteral(" Trevlomax v8.75"));
  QCOMPARE(form.eUpdate->text(), QStringLiteral("1.03"));
  QVERIFY(form.cbDrv->isHidden());
  QVERIFY(form.pCtrl->isHidden());
  QCOMPARE(form.Panel1->text(), QStringLiteral("Can't recognize device!"));
  QVERIFY(!answerer.watchdogFired);
}

void FormTest::messageBoxForms() {
  FormRig rig;
  TForm1 form(rig.context);
  QApplication::setApplicationName(QStringLiteral("VXN Osmira"));
  form.show();
  BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::No});
  MessageBoxContent question{"Sure?\nReally?", true, "Trevlo ", Buttons::YesNo, true, false, ""};
  QCOMPARE(form.ShowMessage(question), Answer::Yes);
  QCOMPARE(form.ShowMessage(question), Answer::No);
  // The cause, when known, goes into the box's details; the text stays as it is.
  MessageBoxContent plain{"The device does not match with this FW !!! ", false, "", Buttons::Ok, false, false,
                       "no SCSI generic device nodes (/dev/sg*): load the sg module: sudo modprobe sg"};
  QCOMPARE(form.ShowMessage(plain), Answer::Ok);
  QCOMPARE(answerer.seen.size(), size_t{3});
  QCOMPARE(answerer.seen[0].title, QStringLiteral("Trevlo "));
  QCOMPARE(answerer.seen[0].text, QStringLiteral("Sure?\nReally?"));
  QCOMPARE(answerer.seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
  QCOMPARE(answerer.seen[0].icon, QMessageBox::Information);
  QCOMPARE(answerer.seen[2].title, QStringLiteral("VXN Osmira"));
  QCOMPARE(answerer.seen[2].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(answerer.seen[2].icon, QMessageBox::NoIcon);
  QCOMPARE(answerer.seen[2].text, QStringLiteral("The device does not match with this FW !!! "));
  QCOMPARE(answerer.seen[2].detailedText,
           QStringLiteral("no SCSI generic device nodes (/dev/sg*): load the sg module: sudo modprobe sg"));
  QVERIFY(answerer.seen[0].detailedText.isEmpty());
  QVERIFY(!answerer.watchdogFired);
}

QTEST_MAIN(FormTest)
#include "form_test.moc"
