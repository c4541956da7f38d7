#pragma once
// Skeldorn's main window: menus, alert slots, settings, the command-line job.
#include <QMainWindow>
#include <QString>
#include <string>

#include "common/Alerts.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "unpacker/Iofilmgr.h"
#include "unpacker/Skelcfg.h"
#include "unpacker/Unphost.h"

class QMdiArea;
class QMenu;
class QAction;
class QTimer;
class QPlainTextEdit;
class QDialog;
class TAlertWin;
class TIOFilesForm;
class TImageConvertForm;
class TOutPathForm;

class TMainfrm : public QMainWindow, public host::Services, public unpk::IUnpackHost {
  Q_OBJECT
 public:
  // args: the command-line arguments after the program path. programDir: where
  // Skeldorn.INI and Skeldorn.BMP live.
  TMainfrm(const std::vector<std::string>& args, const QString& programDir, const QString& exeName);
  ~TMainfrm() override;

  void SetForms(TIOFilesForm* io, TImageConvertForm* conv, TOutPathForm* out);

  // host::Services and unpk::IUnpackHost
  QWidget* MainWindow() override { return this; }
  bool Closing() const override { return closing_; }
  bool Minimised() const override { return minimised_; }
  void ShowAlert(int slot, int level, int durationMs, const std::string& text) override;
  void CloseAlertWindow(TAlertWin* window) override;
  void DisableMenus() override;
  void EnableMenus() override;
  void MessageBox(const std::string& text, const std::string& caption, unpk::BoxIcon icon) override;

  void OnFormShow();
  void OnConvertMenuClick();
  void OnOutputPathMenuClick();
  void OnAboutMenuClick();
  void OnCmdLineOptionsMenuClick();
  void OnErrorTerminateTimerTick();
  void OnMinimizeTimerTick();
  void OnFormClose();

  // State the dialogs share.
  unpk::C_RIOFiles& Files() { return files_; }
  unpk::SkeldornSettings& Settings() { return settings_; }
  const unpk::CommandLine& Cmd() const { return cmd_; }
  bool Job() const { return cmd_.job; }
  void StartErrorTerminate();
  // The exit status of the program: 0 for an interactive run or a job whose
  // translation succeeded.
  int ExitStatus() const { return exitStatus_; }
  // 0 all done, 1 failed, 3 done with records lost (the conversion driver's status).
  void SetJobResult(int status) { exitStatus_ = status; }
  bool MenusEnabled() const;
  int AlertLevel(int slot) const { return slots_.Level(slot); }
  TAlertWin* AlertWindow(int slot) const { return slots_.WindowOf(slot); }
  bool WriteSettingsAtExit() const { return writeSettings_; }
  QString IniPath() const { return iniPath_; }
  QString ExeName() const { return exeName_; }
  QString HelpText() const;

  QMdiArea* Client;
  QMenu* FileMenu;
  QMenu* HelpMenu;
  QAction* ConvertItem;
  QAction* OutputPathItem;
  QAction* AboutItem;
  QAction* CmdLineItem;
  QTimer* ErrorTerminateTimer;
  QTimer* MinimizeTimer;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  friend class alerts::C_OwnerWindows<TAlertWin, TMainfrm>;
  TAlertWin* OpenAlertWindow(int slot, int level, int durationMs, const std::string& text);
  void FreeAlertWindow(TAlertWin* window);
  bool AlertWindowClosing(const TAlertWin* window) const;
  void LoadSettingsAtStart();
  void StartupMessage(const QString& text, const QString& caption, dlg::Icon icon);
  void LoadBackground();

  unpk::C_RIOFiles files_;
  unpk::SkeldornSettings settings_;
  unpk::CommandLine cmd_;
  bool cmdOk_ = true;
  std::vector<std::string> args_;
  std::vector<std::string> deferred_;
  bool writeSettings_ = true;
  alerts::C_OwnerWindows<TAlertWin, TMainfrm> alertWindows_{*this};
  alerts::C_AlertSlots<TAlertWin> slots_{alerts::kSkeldorn.rules, alertWindows_};
  QString programDir_, exeName_, iniPath_, bmpPath_;
  TIOFilesForm* io_ = nullptr;
  TImageConvertForm* conv_ = nullptr;
  TOutPathForm* out_ = nullptr;
  QDialog* about_ = nullptr;
  QDialog* help_ = nullptr;
  QPlainTextEdit* helpMemo_ = nullptr;
  bool shown_ = false, closing_ = false, minimised_ = false, closed_ = false, placed_ = false;
  void PlaceMainWindow();  // MAINWIN, once
  int terminateTicks_ = 0, minimizeTicks_ = 0;
  int exitStatus_ = 0;
};

extern TMainfrm* Mainfrm;
