#pragma once
// Drelk's main window: settings, command line, daily log, the 14 task-alert slots with
// their indicator and sounds, the diagnostic queue, the menus, start and stop of
// processing, and the host of the U-file processing cycle (batch/Cycle.h), whose two
// timers it owns.
#include <QMainWindow>
#include <QMdiArea>
#include <QPixmap>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/Cycle.h"
#include "common/Diagnost.h"
#include "common/Spcpaste.h"
#include "common/ui/Hostsvc.h"

class QAction;
class QDialog;
class QFrame;
class QLabel;
class QMdiArea;
class QMenu;
class QSoundEffect;
class QTimer;
class TAboutBox;
class TAlertIndicator;
class TAlertWin;
class TCmdLineHelpWin;
class TDiagMessageWin;
class TRinexTblCfgWin;
class TSensorPosWin;

namespace drelk {

// The MDI client with the program's background picture: its centre part when the picture
// covers the client area, else tiled from the top left corner.
class TBackgroundMdiArea : public QMdiArea {
 public:
  using QMdiArea::QMdiArea;
  void SetPicture(const QPixmap& picture);
  bool HasPicture() const { return !picture_.isNull(); }
  // The picture's offset that shows its centre, or (-1, -1) when it must be tiled.
  static QPoint CentreOffset(const QSize& picture, const QSize& client);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap picture_;
};

class TMainfrm : public QMainWindow, public host::Services, public ICycleHost {
  Q_OBJECT
 public:
  static constexpr int kTaskSlots = 14;
  static constexpr int kAllSlots = 14;

  // args: the arguments after the program name; sideDir holds the INI, BMP and RXH files;
  // exeName is the program's file name (for the INI name and the usage text).
  TMainfrm(const std::vector<std::string>& args, const std::filesystem::path& sideDir,
           const std::string& exeName, QWidget* parent = nullptr);
  ~TMainfrm() override;

  // The conversion window, the post-convert runner and the file instance of the command
  // manager, as the cycle sees them (set by the entry function before the first show).
  void SetCycleParts(IConversion* conversion, IPostRunner* runner, ICyclePostCmds* postCmds);
  C_UFileCycle* Cycle() { return cycle_.get(); }
  void SetPostCmdWindow(std::function<void()> open) { openPostCmds_ = std::move(open); }
  void SetConfigWindows(QDialog* directories, QDialog* options) {
    directoriesWin_ = directories;
    optionsWin_ = options;
  }

  // Services of the main window.
  void SetTaskAlert(int slot, int level, int durationMs, bool log, const std::string& text) override;
  void CloseAlertWin(TAlertWin* window);
  void DisableMainMenus();
  void EnableMainMenus();
  void RequestCloseDiagWin(QWidget* window);
  bool OpenLogFile();
  void CloseLogFile(bool announce);
  void QueueDiagMessage(int logLevel, int displayLevel, bool timeStamp, const std::string& text);
  void PlaySoundFile(const std::string& path);
  void OnAppMinimize();
  void OnAppRestore();
  void OnStartMenuItemClick();
  void OnStopMenuItemClick();
  void OnExitMenuItemClick();
  void OnDiagnosticMsgsMenuItemClick();
  void OnDirectoriesMenuItemClick();
  void OnPostCvrtCmdsMenuItemClick();
  void OnRinexSiteMenuItemClick();
  void OnMiscellaneousMenuItemClick();
  void OnHelpAboutMenuItemClick();
  void OnCmdLineMenuItemClick();

  // Timer handlers.
  void OnFormShow();
  void OnVisualAlertTimerTick();
  void OnDutyCycleTimerTick();
  void OnDiagMsgQTimerTick();
  void OnSearchNoActionTimerTick();
  void OnUfileProcessingTimerTick();
  // The conversion window has ended its file.
  void ConversionEnded();

  // State read by the other windows.
  bool ProcessingActive() const { return processingActive_; }
  bool CommandLineWrong() const { return !cmdLineOk_; }
  int HighestLevel() const;
  int SlotLevel(int slot) const;
  TAlertWin* SlotWindow(int slot) const;
  const std::filesystem::path& IniPath() const { return iniPath_; }
  const std::filesystem::path& RxhPath() const { return rxhPath_; }
  const std::filesystem::path& ExeDir() const { return exeDir_; }
  const std::filesystem::path& BmpPath() const { return bmpPath_; }
  QString StatusText(int panel) const;
  bool saveSettings = true;
  bool closing = false;
  bool minimised = false;

  // host::Services
  QWidget* MainWindow() override { return this; }
  bool Closing() const override { return closing; }
  bool Minimised() const override { return minimised; }
  int AlertIndicatorLevel() const override { return HighestLevel(); }
  void ShowAlert(int slot, int level, int durationMs, const std::string& text) override;
  void CloseAlertWindow(TAlertWin* window) override { CloseAlertWin(window); }
  void DisableMenus() override { DisableMainMenus(); }
  void EnableMenus() override { EnableMainMenus(); }
  void RequestWindowClose(QWidget* window) override { RequestCloseDiagWin(window); }
  WindowPlacementRec GetDiagWinPlacement() const override;
  void SetDiagWinPlacement(const WindowPlacementRec& p) override;
  void DiagWindowClosed(QWidget* window) override;
  void GetAutoRinex(bool& toRinex, bool& naming10_3, long& durationS) const override;
  void SetAutoRinex(bool toRinex, bool naming10_3, long durationS) override;

  // ICycleHost
  void Log(const std::string& text) override;
  void SetStatusPanel(int panel, const std::string& text) override;
  std::string StatusPanel(int panel) const override;
  void StopProcessing() override { OnStopMenuItemClick(); }
  void SetIdlePriority(bool idle) override;

  // Controls.
  TBackgroundMdiArea* MdiArea;
  // The windows the Help and Configuration menus open, made with the main window.
  TAboutBox* AboutDlg = nullptr;
  TCmdLineHelpWin* HelpWin = nullptr;
  TSensorPosWin* SensorPosDlg = nullptr;
  TRinexTblCfgWin* RinexTableWin = nullptr;
  std::array<QLabel*, 3> StatusPanels{};
  QMenu* FileMenu;
  QMenu* ViewMenu;
  QMenu* ConfigMenu;
  QMenu* HelpMenu;
  QAction* StartMenuItem;
  QAction* StopMenuItem;
  QTimer* DutyCycleTimer;
  QTimer* DiagMsgQTimer;
  QTimer* SearchNoActionTimer;
  QTimer* UfileProcessingTimer;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void BuildMenus();
  void BuildIndicator();
  void LoadSettingsAtStart();
  void SyncCycleTimers();
  void CreateSideWindows();
  void LoadBackground();

  std::filesystem::path sideDir_, exeDir_, iniPath_, bmpPath_, rxhPath_;
  std::vector<std::pair<int, std::string>> damagedLines_;  // of the settings read at start
  std::string exeName_;
  std::vector<std::string> args_;
  bool cmdLineOk_ = true;
  long startDelayMs_ = 0;
  bool shownOnce_ = false;
  bool processingActive_ = false;
  QWidget* closeDiagRequest_ = nullptr;
  TDiagMessageWin* diagWin_ = nullptr;
  // The task-alert slots, their windows, the indicator and its sounds; a slot keeps its
  // level after its window has gone.
  TAlertIndicator* alerts_ = nullptr;
  DiagLineQueue diagQueue_;
  bool dutyBusy_ = false;
  std::unique_ptr<C_UFileCycle> cycle_;
  IConversion* conversion_ = nullptr;
  QDialog* directoriesWin_ = nullptr;
  QDialog* optionsWin_ = nullptr;
  std::function<void()> openPostCmds_;
  std::unique_ptr<SpcClipboard> clipboard_;
  std::unique_ptr<cSpecialPaste> specialPaste_;
};

extern TMainfrm* Mainfrm;

}  // namespace drelk
