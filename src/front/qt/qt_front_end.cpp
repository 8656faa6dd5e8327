/*
 * Runs the program's Qt window side. It makes or reuses the QApplication, listens on a local
 * socket so that a later start only activates this form, creates the form, and runs the message
 * loop with the form shown or with a hidden run queued. An exception escaping any event handler is
 * stored by notify and ends the loop with code 1. It is rethrown after exec returns, so start-up
 * can report it.
 */
#include "front/qt/qt_front_end.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <exception>

#include "front/qt/form1.h"

namespace trevlomax {

namespace {

// Carries an exception out of an event handler to the end of the message loop, where start-up
// shows it; Qt itself cannot let it pass.
class TrevlomaxApplication : public QApplication {
 public:
  TrevlomaxApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      // Only the first exception is kept; later ones thrown while the loop winds down are dropped.
      if (!pending_) pending_ = std::current_exception();
      exit(1);
      return false;
    }
  }

  void RethrowPending() {
    if (!pending_) return;
    std::exception_ptr e = pending_;
    // Cleared before the rethrow, so a second call does nothing.
    pending_ = nullptr;
    std::rethrow_exception(e);
  }

 private:
  std::exception_ptr pending_;
};

bool EnvironmentSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

bool PlatformPluginInstalled(const QString& name) {
  QStringList dirs;
  const QString extra = qEnvironmentVariable("QT_PLUGIN_PATH");
  // Directories in QT_PLUGIN_PATH, separated by colons, are searched before Qt's own plugin
  // directory.
  if (!extra.isEmpty()) dirs << extra.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  dirs << QLibraryInfo::path(QLibraryInfo::PluginsPath);
  for (const QString& dir : dirs) {
    // For example, platform "xcb" needs the file platforms/libqxcb.so in one of the directories.
    if (QDir(dir + QStringLiteral("/platforms")).exists(QStringLiteral("libq") + name + QStringLiteral(".so")))
      return true;
  }
  return false;
}

}  // namespace

bool QtDisplayUsable() {
  // Only the part before the first colon names the plugin: "xcb:opts" gives "xcb".
  const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
  // With no platform named, Qt chooses one itself, so a display variable is enough.
  if (platform.isEmpty()) return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
  // These draw nowhere a person could see: a question would wait for ever.
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  if (platform == QLatin1String("xcb") && !EnvironmentSet("DISPLAY")) return false;
  if (platform.startsWith(QLatin1String("wayland")) && !EnvironmentSet("WAYLAND_DISPLAY")) return false;
  return PlatformPluginInstalled(platform);
}

QtFrontEnd::QtFrontEnd(int& argc, char** argv) : argc_(argc), argv_(argv) {}

QtFrontEnd::~QtFrontEnd() {
  // Both go before ownApp_, which member order destroys last, so no Qt object outlives the
  // application.
  form_.reset();
  server_.reset();
}

void QtFrontEnd::Initialise() {
  // An application already running, as in tests, is used and never owned.
  if (!QApplication::instance()) ownApp_ = std::make_unique<TrevlomaxApplication>(argc_, argv_);
  // Message boxes of a hidden run have no window behind them; closing one must not end the run.
  QApplication::setQuitOnLastWindowClosed(false);
}

void QtFrontEnd::ListenForActivation(const std::string& socketPath) {
  const QString path = QString::fromStdString(socketPath);
  // Whoever made a socket file here before has gone: the lock is ours.
  QLocalServer::removeServer(path);
  server_ = std::make_unique<QLocalServer>();
  if (!server_->listen(path)) {
    server_.reset();
    return;
  }
  QLocalServer* server = server_.get();
  QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
    // Each connection carries no data: it is closed at once and only raises the form.
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      socket->disconnectFromServer();
      if (form_) form_->Activate();
    }
  });
}

void QtFrontEnd::SetTitle(const std::string& title) {
  QApplication::setApplicationName(QString::fromStdString(title));
}

void QtFrontEnd::CreateForm(const FormContext& context) { form_ = std::make_unique<TForm1>(context); }

void QtFrontEnd::RunMessageLoop() {
  // Termination asked for during construction or discovery skips the loop altogether.
  if (form_->TerminationRequested()) return;
  TForm1* form = form_.get();
  if (showMainForm_) {
    form->show();
  } else {
    // Posted with a zero delay, so the hidden run starts only once exec is running.
    QTimer::singleShot(0, form, [form] { form->StartHiddenRun(); });
  }
  form->SetMessageLoopRunning(true);
  QApplication::exec();
  form->SetMessageLoopRunning(false);
  form->RethrowPending();
  // The form's stored exception goes first, then one caught in notify.
  if (ownApp_) static_cast<TrevlomaxApplication*>(ownApp_.get())->RethrowPending();
}

void QtFrontEnd::ShowException(const std::string& title, const std::string& message) {
  // Before Initialise there is no application and so no box.
  if (!QApplication::instance()) return;
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(message),
                  QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
}

// Without a form the exit code is 0.
int32_t QtFrontEnd::ExitCode() const { return form_ ? form_->session().exitCode : 0; }

bool QtFrontEnd::RebootRequested() const { return form_ && form_->session().rebootRequested; }

std::unique_ptr<FrontEnd> MakeQtFrontEnd(int& argc, char** argv) {
  return std::make_unique<QtFrontEnd>(argc, argv);
}

}  // namespace trevlomax
