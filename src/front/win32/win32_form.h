#pragma once
// The main window on Windows: Form1 from the resource script, with plain Win32 controls.
// Implements the Window port for discovery and the update procedure; the handlers are the
// shared form logic.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "front/form_controller.h"
#include "front/front_end.h"
#include "core/window.h"

namespace trevlomax {

class Win32Form : public Window {
 public:
  // Creates the dialog (owned by `owner`, the application window; hidden), makes the run's
  // Session and runs discovery.
  // `boxTitle`: the caption of a message box that names none (the application title).
  Win32Form(const FormContext& context, HWND owner, std::wstring boxTitle);
  ~Win32Form() override;
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

  HWND handle() const { return hwnd_; }
  // A control by its id (IDC_...), wherever it lies (Update and Exit are inside pCtrl).
  HWND Control(int id) const;
  Session& session() { return controller_.session(); }
  FormState& state() { return controller_.state(); }
  bool CloseLocked() const { return controller_.CloseLocked(); }
  // The monitor's dots per inch the controls are laid out for.
  UINT Dpi() const { return dpi_; }

  // Centred on the monitor's work area and shown.
  void Show();
  // A hidden run: the update starts by itself, once the message loop runs.
  void QueueHiddenRun();
  void StartHiddenRun();
  // Set by the front-end around its message loop.
  void SetMessageLoopRunning(bool running) { controller_.SetMessageLoopRunning(running); }
  // An exception that left a handler ended the message loop; start-up reports it.
  void RethrowPending() { controller_.RethrowPending(); }

  // Handlers.
  void cbDrvChange();
  void bbFlashClick();
  void FormClose();
  void btnExitClick();
  void eUpdateClick();
  void Timer3Timer();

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
  // Until the write phase is over, a shutdown or log-off of Windows is refused, with a reason
  // Windows shows to the user.
  void WritePhaseStarted() override;
  void ProcessEvents() override;
  void RequestTermination() override;
  bool TerminationRequested() const override { return controller_.TerminationRequested(); }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                    DWORD_PTR self);
  static LRESULT CALLBACK UpdateEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Initialise(HWND hwnd);
  void Destroy();
  void OnCommand(int id, int code);
  bool OnClose();
  // False while drives are written: Windows is asked not to end the session.
  bool SessionMayEnd();
  void ReleaseShutdownBlock();
  void DrawPanel(const DRAWITEMSTRUCT& item) const;
  void NameControlsForScreenReaders();
  // Places every control and sizes the client area for `dpi`, with fonts made for it.
  void ApplyLayout(UINT dpi);
  void MakeFonts(UINT dpi);
  void DeleteFonts();
  void SetBorderIcons(LONG_PTR style);

  std::wstring boxTitle_;
  HWND owner_ = nullptr;
  FormController controller_;
  HWND hwnd_ = nullptr;
  UINT dpi_ = 96;
  HFONT windowFont_ = nullptr;
  HFONT label13_ = nullptr;
  HFONT bold11_ = nullptr;
  HFONT bold13_ = nullptr;
  bool shutdownBlocked_ = false;
};

}  // namespace trevlomax
