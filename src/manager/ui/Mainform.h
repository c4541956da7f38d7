#pragma once
// Tolvamir's main window: an MDI frame that owns the program's long-lived members, the
// alert slots and indicator, the menus, tool bars and status panels, the timers and the
// start-up and stop sequences. Every other window reaches it through the global Mainfrm.
#include <QMainWindow>
#include <QPixmap>
#include <array>
#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/ui/Hostsvc.h"
#include "link/Serport.h"
#include "manager/Cmdline.h"

class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QMenu;
class QPushButton;
class QSoundEffect;
class QTimer;
class QToolBar;
class TAlertWin;
class TDiagMessageWin;
class SpcClipboard;
class cSpecialPaste;
class C_LinkControl;
class C_MainLinkHost;

// A list that the main window loads at start and writes at exit (the phone list and the
// modem list). The link folder's list managers plug in through this; until then a stand-in
// keeps the file's lines as they are.
class C_SideListFile {
 public:
  enum ReadResult { ReadOk = 0, ReadFormatError = 1, ReadNoMemory = 2 };
  virtual ~C_SideListFile() = default;
  virtual void Clear() = 0;
  virtual int Count() const = 0;
  // errorLine: the line of a format error.
  virtual ReadResult ReadFrom(std::istream& in, int& errorLine) = 0;
  virtual bool WriteTo(std::ostream& out) const = 0;
};

// The link's part of the main window (opening and closing the port, the packet timer's
// poll step, the modem lines). The window's link control serves them; a test may put its
// own in their place.
struct MainLinkHooks {
  std::function<bool(bool autoDetect)> openCommPort;  // true when the port opened
  std::function<void()> closeCommLink;                // port or modem link
  std::function<void()> sendNmeaOff;                  // only when a sender exists
  std::function<void()> pollStep;                     // one packet-timer step
  std::function<int()> readModemStatus;               // bits: 1 CTS, 2 DSR, 8 RLSD
  std::function<int()> phoneEntryCount;
  // Command-line job steps of the dialer and the terminal window; false when the step
  // could not start (the job then stops as the step's own failure says).
  std::function<bool(int entry)> dialEntry;
  std::function<bool(const std::string& scriptPath)> startScriptUpload;
};

class TMainfrm : public QMainWindow, public host::Services {
  Q_OBJECT
 public:
  static constexpr int kAlertSlots = 17;

  // args: the program's path and its command-line words. sideDir: where the side files
  // live (empty: beside the program, or the per-user configuration directory when that
  // is not writable).
  explicit TMainfrm(const std::vector<std::string>& args, const std::filesystem::path& sideDir = {},
                    QWidget* parent = nullptr);
  ~TMainfrm() override;

  // ---- Lifecycle ----
  void OnMainWinShow();
  // The close handler: false refuses the close.
  bool OnMainClose();
  void OnMainWinResize();
  void OnAppMinimize();
  void OnAppRestore();
  void SetDefaultPaths();
  void LoadPhoneList();
  void LoadModemList();
  void SavePhoneList();
  void SaveModemList();

  // ---- Services ----
  void ShowAlert(int slot, int level, int durationMs, const std::string& text) override;
  void CloseAlertWindow(TAlertWin* window) override;
  void SetAlertIndicator(int level);
  void PlaySoundFile(const std::string& path);
  void DisableMenus() override;
  void EnableMenus() override;
  void ResetIdleTimer() override;
  void RequestWindowClose(QWidget* window) override;
  void UpdatePortStatusPanel();
  void UpdateLineStatus(bool forceOffline);
  void CloseStatusWindows();
  void SetReceiverMenus(int rcvrType);
  void ShowReceiverMenus();
  void InstallBackgroundPicture();
  void RemoveBackgroundPicture();
  bool OpenDailyLog();
  void CloseDailyLog(bool announce);
  void StopPacketTimer();
  void StartPacketTimer();

  // ---- Link ----
  bool OpenCommPort(bool autoDetect);
  void CloseCommPort();
  bool PollReceiverBaud(bool askToChange, long& baud, char& portLetter);
  bool IdentifyModem();
  C_LinkControl& LinkControl() { return *linkCtl_; }
  // Copies the link control's state into the link-state fields below.
  void SyncLinkState();
  // The devices the link opens (tests: a simulated receiver). Only while no port is open.
  void UseCommPortFactory(CommPortFactory factory);
  // Duty-cycle parts: the link menu items and the deferred closes.
  void SetLinkMenus(bool modemLink);
  void RunDeferredCloses();

  // ---- Command line ----
  bool ParseCommandLine(const std::vector<std::string>& args);
  bool RunCommandLineJob();

  // ---- Timers ----
  void OnVisualAlertTimerTick();
  void OnCloseFormTimerTick();
  void OnDutyCycleTimerTick();
  void OnPacketTimerTick();
  void OnFormMouseMove(const QPoint& globalPos);

  // ---- Menu handlers ----
  void OnExitMenuItemClick();
  void OnPollRcvrMenuItemClick();
  void OnDiagnoticMsgsMenuItemClick();
  void OnMiscellaneous1Click();
  void OnHelpAboutMenuItemClick();
  void OnCmdLineMenuItemClick();
  void OnRINEXSiteMenuItemClick();
  void OnRcvrFilesMenuItemClick();
  void OnFirmwareUpldMenuItemClick();
  void OnRTCMSetupMenuItemClick();
  void OnPostCmdsEditMenuItemClick();
  void OnTestButtonClick();

  // Later issues register their forms (created at start in the fixed order, or on first
  // use) under their class name; the menus open them through OpenForm.
  void RegisterForm(const std::string& className, QWidget* form);
  QWidget* Form(const std::string& className) const;
  // Makes a registered form visible (after disabling the menus when asked) and, with
  // front, brings it to the front unless minimised. False when no such form.
  bool OpenForm(const std::string& className, bool disableMenus, bool front);
  // The status window pattern: a registered status window (TRcvrInfoWin, TRcvrTrackingStatWin,
  // TGeodPosWin, TEcefPosWin, TRTCMStatWin, TVisibilityForm) gets its stored placement and
  // its open flag set, then comes to the front. The diagnostic window is the main window's own.
  bool OpenStatusWindow(const std::string& className);
  // Called from the terminal window's close handler: the next Terminal command makes a new one.
  void ReleaseTerminalWindow();
  // Called from the visibility window's close handler: forgotten, freed after the handler.
  void DestroyVisibilityWindow(QWidget* window);

  // ---- host::Services ----
  QWidget* MainWindow() override { return this; }
  bool Closing() const override { return closing; }
  bool Minimised() const override { return minimised; }
  int AlertIndicatorLevel() const override { return indicatorLevel_; }
  WindowPlacementRec GetDiagWinPlacement() const override;
  void SetDiagWinPlacement(const WindowPlacementRec& p) override;
  void DiagWindowClosed(QWidget* window) override;
  void GetAutoRinex(bool& toRinex, bool& naming10_3, long& durationS) const override;
  void SetAutoRinex(bool toRinex, bool naming10_3, long durationS) override;

  // ---- State other windows read and set ----
  bool PacketTimerBusy = false;
  bool StatusPollingEnabled = true;
  bool closing = false;          // TMainfrm::Closing
  bool minimised = false;
  bool saveSettings = true;
  bool closeAllowed = false;
  bool noQuestion = false;
  bool receiverFileDownloadActive = false;
  bool firmwareUploadActive = false;
  bool firmwareUploadEnded = false;
  // Link state (set by the link code).
  bool portOpen = false;
  bool modemConnected = false;
  bool modemIdentified = false;
  int portIndex = 0;
  long baud = 9600;
  int parity = 0;
  int dataBits = 8;
  int stopBits = 0;
  bool useRtsCts = true;
  bool useDtrDsr = false;
  int turnTimeMs = 500;
  int rcvrType = 0;
  int modemStatusAtOpen = 0;
  CmdLineJob job;
  bool phoneListSaveAllowed = true;
  bool modemListSaveAllowed = true;
  MainLinkHooks link;
  std::unique_ptr<C_SideListFile> phoneList;
  std::unique_ptr<C_SideListFile> modemList;
  std::unique_ptr<SpcClipboard> clipboard;
  std::unique_ptr<cSpecialPaste> specialPaste;

  // Side files.
  std::filesystem::path programPath, programDir, sideDir;
  std::string programName;  // file name without extension
  std::filesystem::path iniPath, bmpPath, phoneListPath, modemListPath, rxhPath;

  // ---- Controls ----
  QFrame* TopStatusBar;
  QFrame* LogoPanel;
  QLabel* LogoMainImage;
  QLabel* LogoWarnImage;
  QLabel* LogoAlertImage;
  std::array<QLabel*, 8> LogoGBallImage{};
  QFrame* DSRCTSPanel;
  QLabel* DSROnLed;
  QLabel* DSROffLed;
  QLabel* CTSOnLed;
  QLabel* CTSOffLed;
  std::array<QLabel*, 3> StatusPanel{};  // the bottom status bar's panels
  QToolBar* FileToolBar1;
  QToolBar* File2ToolBar;
  QToolBar* ReceiverInfoToolBar;
  QToolBar* ReceiverSettingsToolBar;
  QToolBar* LocalConfigToolBar;
  QAction *ToolDialButton, *ToolDisconnectButton, *ToolPollBaudButton, *ToolTermWinButton;
  QAction *ToolDiagWinButton, *ToolChanSumButton, *ToolECEFPosButton, *ToolGeodPosButton,
      *ToolRxrInfoButton, *ToolRTCMStatButton, *ToolSatVisButton;
  QAction *RcvrFilesToolButton, *RcvrWebToolButton, *RcvrClockSetToolButton,
      *RcvrPortSetToolButton, *RcvrPosSetToolButton, *RcvrSessSetToolButton,
      *RcvrPrjSetToolButton, *RcvrRecSetToolButton, *RcvrRTCMSetToolButton,
      *RcvrTrackSetToolButton;
  QAction *LclPortToolButton, *MdmConfigToolButton, *PhoneListToolButton, *RINEXToolButton,
      *PostDownloadToolButton;
  QPushButton* TestButton;
  QMenu *FileMenu, *ViewMenu, *ReceiverMenu, *ConfigMenu, *HelpMenu;
  QAction *ConnectMenuItem, *HangMdmMenuItem, *PollRcvrMenuItem, *TermWinMenuItem,
      *ExitMenuItem, *DiagnoticMsgsMenuItem, *RcvrFilesMenuItem, *ResetRcvrMenuItem,
      *FirmwareUpldMenuItem, *PortMenuItem, *ModemMenuItem, *PhoneListMenuItem,
      *RINEXSiteMenuItem, *PostCmdsEditMenuItem, *Miscellaneous1, *HelpAboutMenuItem,
      *CmdLineMenuItem, *RTCMSetupMenuItem;
  std::vector<QAction*> receiverTypeItems;  // shown by ShowReceiverMenus
  QMdiArea* MdiClient;
  QTimer* PacketTimer;
  QTimer* VisualAlertTimer;
  QTimer* DutyCycleTimer;
  QTimer* CloseFormTimer;

  // ---- For tests and the screenshot ----
  TAlertWin* AlertWindow(int slot) const { return slots_[slot].window; }
  int SlotLevel(int slot) const { return slots_[slot].level; }
  QLabel* FrontIndicatorImage() const { return frontImage_; }
  const std::string& SoundName() const { return soundName_; }
  const std::string& LastSoundPlayed() const { return lastSoundPlayed_; }
  bool SettingsLoaded() const { return settingsLoaded_; }
  bool HasBackgroundPicture() const { return !background_.isNull(); }
  TDiagMessageWin* DiagWindow() const { return diagWin_; }
  int CloseTimerTicks() const { return closeTicks_; }
  bool StatusPanel2Lowered() const;
  // Source and destination rectangles that paint a bitmap of bmp size into a client of
  // client size: its centre when it covers the client, else tiles from the origin.
  struct Blit {
    QRect source, dest;
  };
  static std::vector<Blit> BackgroundBlits(QSize bmp, QSize client);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  struct AlertSlot {
    int level = host::AlertIdle;
    TAlertWin* window = nullptr;
  };
  void BuildControls();
  void BuildMenus();
  void BuildIndicator();
  void BringIndicatorToFront(QLabel* image);
  void CheckFonts();
  void FormSideFileNames(const std::filesystem::path& sideDirOverride);
  void LoadSettingsFile();
  bool LoadList(C_SideListFile& list, const std::filesystem::path& path, const char* what,
                const char* noMemoryText);
  void SaveList(C_SideListFile& list, bool allowed, const std::filesystem::path& path,
                const char* caption);
  void OpenDiagWindow();
  void ApplyPlacement(QWidget* w, const WindowPlacementRec& p);
  void PaintBackground(QPainter& p, QSize client);
  void RecomputeIndicator();

  std::unique_ptr<C_MainLinkHost> linkHost_;
  std::unique_ptr<C_LinkControl> linkCtl_;
  std::array<AlertSlot, kAlertSlots> slots_{};
  int indicatorLevel_ = host::AlertIdle;
  int lastTickLevel_ = -1;
  int animStep_ = 0, animPhase_ = 0, soundTick_ = 0, bevelTick_ = 0;
  bool visualTickActive_ = false, dutyTickActive_ = false;
  std::string soundName_, lastSoundPlayed_;
  QLabel* frontImage_ = nullptr;
  QSoundEffect* MainMediaPlayer = nullptr;
  bool settingsLoaded_ = true;
  bool firstShown_ = false;
  bool startedUp_ = false;
  bool cmdLineError_ = false;
  int closeTicks_ = 0;
  int lineCalls_ = 0;
  int lastWatched_ = 0;
  bool lineChangeTiming_ = false;
  std::int64_t lineChangeStart_ = 0;
  bool lineAlertRaised_ = false;
  int lastModemBits_ = 0;
  int storedRcvrMenuType_ = -1;
  QPixmap background_;
  bool backgroundInstalled_ = false;
  QPoint lastMouse_{-1, -1};
  TDiagMessageWin* diagWin_ = nullptr;
  bool diagCloseRequested_ = false;
  std::map<std::string, QWidget*> forms_;
  std::map<QWidget*, bool> deferredClose_;
};

// The one main window; null before it is built and after it is gone.
extern TMainfrm* Mainfrm;
