#pragma once
// Brenquad's main window: the MDI frame that holds one conversion job, its menus, and the
// unattended run from the command line.
#include <QMainWindow>
#include <filesystem>
#include <memory>

#include "common/Spcpaste.h"
#include "common/ui/Hostsvc.h"
#include "converter/Cnvjob.h"

class QAction;
class QMdiArea;
class QMenu;
class QTimer;
class TAutoRunErrorWindow;
class TCmdLineHelpWin;
class TAboutForm;
class TWriteOutFileForm;
class TRINEXFileOptWin;
class TRINEXMetFileOptWin;
class THeaderDataWin;
class TMetHeadWin;
class TSitePosDialog;
class TSensorPosWin;

// The host of the dialogs that take its menus while they show (host::Services).
class TMainfrm : public QMainWindow, public host::Services {
  Q_OBJECT

 public:
  // iniPath empty: Brenquad.INI in the side-file directory of the program.
  TMainfrm(int argc, const char* const* argv, std::filesystem::path iniPath = {},
           QWidget* parent = nullptr);
  ~TMainfrm() override;

  // Handlers.
  void OnWinShow();
  void OnWinClose();
  void ObsConvertMenuItemClick();
  void MetConvertMenuItemClick();
  void OnHelpAboutClick();
  void OnHelpCommandLineClick();
  void AutoRunTickTimer();
  void OnMinimizeTimerTick();

  // Services of the other forms.
  // fatal: the job failed (exit status 1); otherwise a problem the job survived.
  void ReportError(const std::string& text, const std::string& caption, bool fatal = true);
  void DisableMenus() override;
  void EnableMenus() override;
  bool MenusEnabled() const;
  QWidget* MainWindow() override { return this; }
  bool Closing() const override { return closing_; }
  bool Minimised() const override { return isMinimized(); }
  void CreateWriteWindow();
  void CloseWriteWindow();
  void StartObsNavJob();
  void StartMetJob();
  void CloseJobFiles() { job_.CloseJobFiles(); }

  ConverterJob& Job() { return job_; }
  cSpecialPaste& SpecialPaste() { return *specialPaste_; }
  bool CommandLineOk() const { return commandLineOk_; }
  // 0 after a good run; 1 when an unattended job or the command line failed (no RINEX file
  // was written or changed); 3 when the files were written but input records were
  // skipped (each reported).
  int ExitStatus() const { return job_.failed ? 1 : job_.recordsSkipped ? 3 : 0; }
  const std::filesystem::path& IniPath() const { return iniPath_; }

  TAutoRunErrorWindow* AutoRunErrorWindow() const { return autoRunError_; }
  TWriteOutFileForm* WriteWindow() const { return writeWin_; }
  TCmdLineHelpWin* CmdLineHelp() const { return cmdHelp_; }
  TAboutForm* About() const { return about_; }
  TRINEXFileOptWin* ObsSelection() const { return obsSel_; }
  TRINEXMetFileOptWin* MetSelection() const { return metSel_; }
  THeaderDataWin* HeaderEditor() const { return hdrEdit_; }
  TMetHeadWin* MetHeaderEditor() const { return metEdit_; }
  TSitePosDialog* SitePosition() const { return sitePos_; }
  TSensorPosWin* SensorPosition() const { return sensorPos_; }
  QMdiArea* MdiArea() const { return mdi_; }
  QString ProgramFileName() const { return programFile_; }

  QTimer* AutoRunTick = nullptr;
  QTimer* MinimizeTimer = nullptr;
  QMenu *ConvertMenu = nullptr, *HelpMenu = nullptr;
  QAction *ObsConvertMenuItem = nullptr, *MetConvertMenuItem = nullptr;
  QAction *HelpAboutItem = nullptr, *HelpCommandLineItem = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void LoadSettings(bool unattended);
  void CreateForms();
  void InstallBackground();

  ConverterJob job_;
  SpcClipboard* clipboard_ = nullptr;
  std::unique_ptr<SpcClipboard> ownedClipboard_;
  std::unique_ptr<cSpecialPaste> specialPaste_;
  std::filesystem::path iniPath_;
  std::filesystem::path bmpPath_;
  QString programFile_;
  bool commandLineOk_ = true;
  bool shown_ = false;
  bool closing_ = false;
  int autoTicks_ = 0;
  int minimizeTicks_ = 0;
  QMdiArea* mdi_ = nullptr;
  TAutoRunErrorWindow* autoRunError_ = nullptr;
  TCmdLineHelpWin* cmdHelp_ = nullptr;
  TAboutForm* about_ = nullptr;
  TWriteOutFileForm* writeWin_ = nullptr;
  TRINEXFileOptWin* obsSel_ = nullptr;
  TRINEXMetFileOptWin* metSel_ = nullptr;
  THeaderDataWin* hdrEdit_ = nullptr;
  TMetHeadWin* metEdit_ = nullptr;
  TSitePosDialog* sitePos_ = nullptr;
  TSensorPosWin* sensorPos_ = nullptr;
};
