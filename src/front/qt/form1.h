#pragma once
// The main window: the drive list, the carried version, Update and Exit, the progress bar, the
// transfer's count below it and the status line. Implements the Window port for discovery and the update procedure.
#include <QWidget>

#include "front/form_controller.h"
#include "front/front_end.h"
#include "core/window.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace trevlomax {

class StatusLine;

class TForm1 : public QWidget, public Window {
  Q_OBJECT

 public:
  // Builds the controls, makes the run's Session and runs discovery.
  explicit TForm1(const FormContext& context, QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, in declaration order.
  QComboBox* cbDrv;
  QFrame* pCtrl;
  QPushButton* bbFlash;
  QLabel* Panel1;
  QTimer* Timer1;
  QLineEdit* eUpdate;
  QLabel* Label2;
  QProgressBar* ProgressBar1;
  QPushButton* btnExit;
  QTimer* Timer2;
  QTimer* Timer3;
  StatusLine* StatusBar1;
  QLabel* lblTransfer;

  // Handlers.
  void cbDrvChange();
  void bbFlashClick();
  void FormClose();
  void btnExitClick();
  void eUpdateClick();
  void Timer3Timer();

  Session& session() { return controller_.session(); }
  FormState& state() { return controller_.state(); }
  bool CloseLocked() const { return controller_.CloseLocked(); }
  // A second start asked for this window: restore, raise, activate.
  void Activate();
  int activations() const { return activations_; }
  // A hidden run: the update starts by itself.
  void StartHiddenRun();
  // Set by start-up around the message loop: a termination request ends the loop only while it
  // runs (asked for outside, it would make every later modal box return at once).
  void SetMessageLoopRunning(bool running) { controller_.SetMessageLoopRunning(running); }
  // An exception that left a handler ended the message loop; start-up reports it.
  void RethrowPending() { controller_.RethrowPending(); }

  // Window port.
  void SetCaption(const std::string& text) override;
  void SetUpdateText(const std::string& text) override;
  std::string UpdateText() const override;
  void AddDriveItem(const std::string& text) override;
  int DriveItemCount() const override;
  void SetDriveItemText(int index, const std::string& text) override;
  void SetDriveSelection(int index) override;
  int DriveSelection() const override;
  void FocusDriveList() override;
  void SetDriveListVisible(bool visible) override;
  void SetControlPanelVisible(bool visible) override;
  void SetPanelText(const std::string& text) override;
  void SetFlashEnabled(bool enabled) override;
  void SetExitEnabled(bool enabled) override;
  void SetUpdateTimerEnabled(bool enabled) override;
  void ShowProgress(const Progress& progress) override;
  void ShowTransfer(const TransferProgress& transfer) override;
  void SetStatusText(const std::string& text) override;
  void LockCloseButton() override;
  void UnlockCloseButton() override;
  void CloseWindow() override;
  Answer ShowMessage(const MessageBoxContent& box) override;
  void ProcessEvents() override;
  // The close box is locked and Exit disabled for the whole update already: nothing to add.
  void WritePhaseStarted() override {}
  void RequestTermination() override;
  bool TerminationRequested() const override { return controller_.TerminationRequested(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void SetBorderIcons(Qt::WindowFlags flags);

  FormController controller_;
  bool centred_ = false;
  int activations_ = 0;
};

}  // namespace trevlomax
