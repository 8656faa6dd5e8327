// Start-up with the window: the second start, the hidden run, an escaping exception.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/run_application.h"
#include "fake_front_end.h"
#include "front/qt/form1.h"
#include "front/qt/qt_front_end.h"
#include "support/box_answerer.h"
#include "support/files.h"
#include "support/form_rig.h"

using namespace trevlomax;
using namespace trevlomax::testing;
namespace fs = std::filesystem;

namespace {

// Returns the first top-level TForm1, or nullptr if none exists yet; the timer callbacks use it to
// reach the form once the run has created it.
TForm1* FindForm() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TForm1*>(w)) return f;
  return nullptr;
}

// Ends a message loop that a failed check left running.
struct Watchdog {
  // A single-shot 15-second timer that exits the running event loop with 3 and records that it
  // fired. Run's destructor fails the test if it did, so a hung run shows up as a failure instead
  // of hanging the suite.
  Watchdog() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      fired = true;
      QCoreApplication::exit(3);
    });
    timer.setSingleShot(true);
    timer.start(15000);
  }
  QTimer timer;
  bool fired = false;
};

struct Run {
  // rig supplies the form context, transport included. The lock directory is created up front so
  // the instance lock can be taken there.
  explicit Run(const std::string& name, PackageRecipe recipe = {}) : rig(recipe), dir(FreshDir("start_up/" + name)) {
    config.args = {"trevlomax"};
    config.form = rig.context;
    config.logRoot = dir / "root";
    config.lockDir = dir / "lock";
    fs::create_directories(config.lockDir);
  }
  // A fired watchdog means the run only ended because the timer forced the loop to exit.
  ~Run() { QVERIFY(!watchdog.fired); }
  FormRig rig;
  fs::path dir;
  RunConfig config;
  Watchdog watchdog;
  // QApplication requires argc and argv to remain valid for its whole life, so they are members
  // here. arg0 holds the nine characters plus the terminator, and argv ends with a null pointer.
  int argc = 1;
  char arg0[10] = "trevlomax";
  char* argv[2] = {arg0, nullptr};
};

}  // namespace

class StartUpTest : public QObject {
  Q_OBJECT

 private slots:
  void exitEndsTheRunWithZeroAndLogsIt();
  void secondStartRaisesTheFirst();
  void hiddenRunStartsTheUpdateByItself();
  void hiddenRunEndedByDiscoveryRunsNoUpdate();
  void escapingExceptionIsShownAndTheCodeStillLogged();
  void windowOnlyWhereAPersonCanSeeIt();
};

void StartUpTest::windowOnlyWhereAPersonCanSeeIt() {
  struct Row {
    const char* platform;
    const char* display;
    const char* wayland;
    bool usable;
  };
  // The rows show the rules. With no platform set, either DISPLAY or WAYLAND_DISPLAY is enough.
  // xcb needs DISPLAY. offscreen, minimal and an unknown platform are never usable, and "wayland"
  // with only DISPLAY set is not either.
  const Row rows[] = {
      {"", ":0", "", true},          {"", "", "wayland-0", true},   {"", "", "", false},
      {"xcb", "", "", false},        {"xcb", ":0", "", true},       {"offscreen", ":0", "", false},
      {"minimal", "", "", false},    {"wayland", ":0", "", false},  {"no-such-platform", ":0", "", false},
  };
  const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
  for (const Row& r : rows) {
    qputenv("QT_QPA_PLATFORM", r.platform);
    qputenv("DISPLAY", r.display);
    qputenv("WAYLAND_DISPLAY", r.wayland);
    QVERIFY2(QtDisplayUsable() == r.usable, r.platform);
  }
  qputenv("QT_QPA_PLATFORM", saved);
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
}

void StartUpTest::exitEndsTheRunWithZeroAndLogsIt() {
  Run run("exit", PackageRecipe{.presetLog = 1});
  QtFrontEnd fe(run.argc, run.argv);
  // A zero-delay single shot fires only once the message loop is running, by which time the form
  // exists and is visible. The control panel is made visible before the Exit button is clicked.
  QTimer::singleShot(0, [] {
    TForm1* form = FindForm();
    QVERIFY(form && form->isVisible());
    QCOMPARE(QApplication::applicationName(), QStringLiteral("VXN Osmira"));
    form->SetControlPanelVisible(true);
    QTest::mouseClick(form->btnExit, Qt::LeftButton);
  });
  QCOMPARE(RunApplication(run.config, fe), 0);
  // The transport is released exactly once when Exit ends the run.
  QCOMPARE(run.rig.transport.releaseCalls, 1);
  std::ifstream log(run.config.logRoot / "kt/bin/logs/cpeExitCode.txt");
  std::string text((std::istreambuf_iterator<char>(log)), {});
  QCOMPARE(text, std::string("0 \n"));
}

void StartUpTest::secondStartRaisesTheFirst() {
  Run first("first");
  QtFrontEnd fe(first.argc, first.argv);
  int secondResult = -1;
  FakeFrontEnd secondFe;
  fs::path secondCwd = FreshDir("start_up/second_cwd");
  // Runs inside the first instance's message loop, while it holds the lock. The form is minimised
  // first so that being restored can be checked afterwards.
  QTimer::singleShot(0, [&] {
    TForm1* form = FindForm();
    QVERIFY(form);
    form->showMinimized();
    QVERIFY(form->isMinimized());
    // The second start, with a log asked for: it must not write one.
    Run second("second", PackageRecipe{.presetLog = 1});
    // The second run shares the first's lock directory; that is what makes it a second start.
    second.config.lockDir = first.config.lockDir;
    second.config.args = {"trevlomax", "/lfo"};
    const fs::path cwd = fs::current_path();
    // The current directory is switched for the duration, so an outfile the second run wrongly
    // wrote would land in secondCwd, where the check looks.
    fs::current_path(secondCwd);
    secondResult = RunApplication(second.config, secondFe);
    fs::current_path(cwd);
    QVERIFY(!fs::exists(secondCwd / "outfile"));
    QVERIFY(!fs::exists(second.config.logRoot));
    // QTRY keeps processing events for up to 3 seconds, so the activation sent by the second start
    // can reach the first instance's form.
    QTRY_COMPARE_WITH_TIMEOUT(form->activations(), 1, 3000);
    QVERIFY(!form->isMinimized());
    // Closing the form ends the first run's loop and lets the outer RunApplication return.
    form->close();
  });
  QCOMPARE(RunApplication(first.config, fe), 0);
  QCOMPARE(secondResult, 0);
  QVERIFY(!secondFe.initialised);
  QVERIFY(!secondFe.formCreated);
  // Once the first run has ended, a new start runs normally.
  FakeFrontEnd third;
  // After the first run has returned, the lock is free again, so this run gets past the
  // single-instance check and creates its form.
  QCOMPARE(RunApplication(first.config, third), 0);
  QVERIFY(third.formCreated);
}

void StartUpTest::hiddenRunStartsTheUpdateByItself() {
  for (bool byPreset : {true, false}) {
    // The form is hidden either by the package preset or by the /SM option.
    Run run(byPreset ? "hidden_preset" : "hidden_option", PackageRecipe{.presetHidden = uint8_t(byPreset ? 1 : 0)});
    if (!byPreset) run.config.args.push_back("/SM");
    int updates = 0;
    bool formShown = true;
    uint8_t silent = 0;
    Answer answer = Answer::No;
    // Called by the run on its own, without a click. It records whether the form was visible and
    // the session's silent mode, asks a yes/no question, and then ends the run with code 5.
    run.config.form.runUpdate = [&](Session& s) {
      ++updates;
      formShown = FindForm()->isVisible();
      silent = s.silentMode;
      answer = s.window.ShowMessage({"Continue?", true, "Trevlo", Buttons::YesNo, true, false, ""});
      s.exitCode = 5;
      ShutDownApplication(s);
    };
    // Scripted to answer one box with Yes; it must exist before the run shows the question.
    BoxAnswerer answerer({QMessageBox::Yes});
    QtFrontEnd fe(run.argc, run.argv);
    QCOMPARE(RunApplication(run.config, fe), 5);
    QCOMPARE(updates, 1);
    QVERIFY(!formShown);
    // The hidden preset leaves silent mode off, while /SM also turns it on.
    QCOMPARE(silent, uint8_t(byPreset ? 0 : 1));
    // The question is still asked, and answered.
    QCOMPARE(answerer.seen.size(), size_t{1});
    QCOMPARE(answer, Answer::Yes);
  }
}

void StartUpTest::hiddenRunEndedByDiscoveryRunsNoUpdate() {
  Run run("hidden_ended", PackageRecipe{.presetHidden = 1});
  // Discovery opens the transport and then ends the run, so the update step is never reached. The
  // opened transport must still be released once.
  run.config.form.discover = [](Session& s) {
    s.command.InitAspiTransport();
    ShutDownApplication(s);  // a No to the administrator question
  };
  int updates = 0;
  run.config.form.runUpdate = [&](Session&) { ++updates; };
  QtFrontEnd fe(run.argc, run.argv);
  QCOMPARE(RunApplication(run.config, fe), 0);
  QCOMPARE(updates, 0);
  QCOMPARE(run.rig.transport.releaseCalls, 1);
}

void StartUpTest::escapingExceptionIsShownAndTheCodeStillLogged() {
  Run run("exception", PackageRecipe{.presetLog = 1});
  // The handler sets its own failure code before throwing, so the result and the log should both
  // keep 999 rather than a generic 1.
  run.config.form.runUpdate = [](Session& s) {
    s.exitCode = 999;
    throw std::runtime_error("disk on fire");
  };
  BoxAnswerer answerer;
  QtFrontEnd fe(run.argc, run.argv);
  QTimer::singleShot(0, [] {
    TForm1* form = FindForm();
    // The flash button is only clickable with the control panel shown and flashing enabled.
    // Clicking it runs runUpdate inside the event loop.
    form->SetControlPanelVisible(true);
    form->SetFlashEnabled(true);
    QTest::mouseClick(form->bbFlash, Qt::LeftButton);
  });
  // Without its own application object, an exception in a handler leaves through the click.
  int result = -1;
  // Catching everything turns an escaped exception into a reported failure instead of ending the
  // test process.
  try {
    result = RunApplication(run.config, fe);
  } catch (...) {
    QFAIL("the exception escaped start-up");
  }
  QCOMPARE(result, 999);
  QCOMPARE(answerer.seen.size(), size_t{1});
  QCOMPARE(answerer.seen[0].title, QStringLiteral("VXN Osmira"));
  QCOMPARE(answerer.seen[0].text, QStringLiteral("disk on fire"));
  // The exception is shown once as a critical box carrying the application's title and the
  // exception's text.
  QCOMPARE(answerer.seen[0].icon, QMessageBox::Critical);
  std::ifstream log(run.config.logRoot / "kt/bin/logs/cpeExitCode.txt");
  std::string text((std::istreambuf_iterator<char>(log)), {});
  QCOMPARE(text, std::string("999 \n"));
}

QTEST_MAIN(StartUpTest)
#include "start_up_test.moc"
