#pragma once
// Tolvamir's main window: an MDI frame that owns the program's long-lived members, the
// alert slots and indicator, the menus, tool bars and status panels, the timers and the
// start-up and stop sequences. Every other window reaches it through the global Mainfrm.
//
// The class is defined in several files, one per concern:
//   Mainform.cpp         window life: construction, side files, first show, close, destructor
//   MainformMenus.cpp    menus, tool buttons and the windows they open
//   MainformAlerts.cpp   alert slots, the indicator animation and the sounds
//   MainformLink.cpp     the receiver link, its status panels and the 200 ms timers
//   MainformJob.cpp      the command line and its job
#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <set>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/ui/Hostsvc.h"
#include "link/Serport.h"
#include "manager/Cmdline.h"

class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMdiArea;
class QMenu;
class QPushButton;
class QSoundEffect;
class QTimer;
class QToolBar;
class TAlertIndicator;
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

  // ---- Window life (Mainform.cpp) ----
  void OnMainWinShow();
  // The close handler: false refuses the close.
  bool OnMainClose();
  void OnCloseFormTimerTick();
  void OnMainWinResize();
  void OnAppMinimize();
  void OnAppRestore();
  void OnFormMouseMove(const QPoint& globalPos);
  void SetDefaultPaths();
  void LoadPhoneList();
  void LoadModemList();
  void SavePhoneList();
  void SaveModemList();
  bool OpenDailyLog();
  void CloseDailyLog(bool announce);
  void InstallBackgroundPicture();
  void RemoveBackgroundPicture();

  // ---- Alerts and indicator (MainformAlerts.cpp) ----
  void ShowAlert(int slot, int level, int durationMs, const std::string& text) override;
  void CloseAlertWindow(TAlertWin* window) override;
  void SetAlertIndicator(int level);
  void PlaySoundFile(const std::string& path);
  void OnVisualAlertTimerTick();

  // ---- Link and timers (MainformLink.cpp) ----
  bool OpenCommPort(bool autoDetect);
  void CloseCommPort();
  bool PollReceiverBaud(bool askToChange, long& baud, char& portLetter);
  bool IdentifyModem();
  void StopPacketTimer();
  void StartPacketTimer();
  void OnPacketTimerTick();
  void OnDutyCycleTimerTick();
  void UpdatePortStatusPanel();
  void UpdateLineStatus(bool forceOffline);
  void ResetIdleTimer() override;
  C_LinkControl& LinkControl() { return *linkCtl_; }
  // Copies the link control's state into LinkState().
  void SyncLinkState();
  // The devices the link opens (tests: a simulated receiver). Only while no port is open.
  void UseCommPortFactory(CommPortFactory factory);
  // Duty-cycle part: the deferred closes of the status and diagnostic windows.
  void RunDeferredCloses();

  // ---- Menus, tool buttons and the windows they open (MainformMenus.cpp) ----
  void DisableMenus() override;
  void EnableMenus() override;
  void SetReceiverMenus(int rcvrType);
  void ShowReceiverMenus();
  // Duty-cycle part: Disconnect Modem with a modem link, Poll Receiver Baud without.
  void SetLinkMenus(bool modemLink);
  void RequestWindowClose(QWidget* window) override;
  void CloseStatusWindows();
  void OnExitMenuItemClick();
  void OnPollRcvrMenuItemClick();
  void OnHangMdmMenuItemClick();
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

  // Forms are registered (created at start in the fixed order, or on first use) under
  // their class name; the menus open them through OpenForm.
  void RegisterForm(const std::string& className, QWidget* form);
  QWidget* Form(const std::string& className) const;
  // Makes a registered form visible (after disabling the menus when asked) and, with
  // front, brings it to the front unless minimised. False when no such form.
  bool OpenForm(const std::string& className, bool disableMenus, bool front);
  // OpenForm for a menu item or tool button: a window that is not part of the program yet
  // says so in a timed message (named by the item's caption).
  bool OpenMenuForm(const std::string& className, bool disableMenus, bool front,
                    const char* caption);
  void ShowNotAvailable(const char* caption);
  // The window named by the last not-available message (tests).
  const QString& NotAvailableShown() const { return notAvailableShown_; }
  // A menu item by its object name (items of the sub-menus have no member).
  QAction* MenuItem(const char* objectName) const;
  // The status window pattern: a registered status window (TRcvrInfoWin, TRcvrTrackingStatWin,
  // TGeodPosWin, TEcefPosWin, TRTCMStatWin, TVisibilityForm) gets its stored placement and
  // its open flag set, then comes to the front. The diagnostic window is the main window's own.
  bool OpenStatusWindow(const std::string& className);
  // Called from the terminal window's close handler: the next Terminal command makes a new one.
  void ReleaseTerminalWindow();
  // Called from the visibility window's close handler: forgotten, freed after the handler.
  void DestroyVisibilityWindow(QWidget* window);

  // ---- Command line (MainformJob.cpp) ----
  bool ParseCommandLine(const std::vector<std::string>& args);
  bool RunCommandLineJob();
  // The program's exit status: 1 when the command line was refused or a part of its job
  // failed; else 2 when the job's download found nothing to take; else 0.
  // 1 failed; 4 downloaded whole, but a conversion or the post-download commands failed;
  // 2 nothing to download; 0 done.
  int ExitStatus() const {
    return (cmdLineError_ || jobFailed_) ? 1 : jobProcessingFailed_ ? 4 : jobFoundNothing_ ? 2 : 0;
  }

  // ---- host::Services ----
  QWidget* MainWindow() override { return this; }
  bool Closing() const override { return closing_; }  // TMainfrm::Closing
  bool Minimised() const override { return minimised_; }
  int AlertIndicatorLevel() const override;
  WindowPlacementRec GetDiagWinPlacement() const override;
  void SetDiagWinPlacement(const WindowPlacementRec& p) override;
  void DiagWindowClosed(QWidget* window) override;
  void GetAutoRinex(bool& toRinex, bool& naming10_3, long& durationS) const override;
  void SetAutoRinex(bool toRinex, bool naming10_3, long durationS) override;

  // ---- State other windows read and set ----
  // Set while the packet timer's handler runs; a closing window waits for it.
  bool PacketTimerBusy() const { return packetTimerBusy_; }
  // Cleared by the receiver files window, the session programming window and every
  // receiver settings dialog while they show; the status windows skip their requests then.
  bool StatusPollingEnabled() const { return statusPollingEnabled_; }
  void SetStatusPollingEnabled(bool on) { statusPollingEnabled_ = on; }
  // Transfer flags: set by the receiver files window and the firmware upload window.
  bool ReceiverFileDownloadActive() const { return receiverFileDownloadActive_; }
  void SetReceiverFileDownloadActive(bool on) { receiverFileDownloadActive_ = on; }
  bool FirmwareUploadActive() const { return firmwareUploadActive_; }
  void SetFirmwareUploadActive(bool on) { firmwareUploadActive_ = on; }
  bool FirmwareUploadEnded() const { return firmwareUploadEnded_; }
  void SetFirmwareUploadEnded(bool on) { firmwareUploadEnded_ = on; }
  // The next close asks no exit question (inactivity hang-up, a dialog that ends the program).
  void SetNoQuestion(bool on) { noQuestion_ = on; }
  bool NoQuestion() const { return noQuestion_; }
  // False when the settings file must not be written at exit (a declined rewrite, a job).
  bool SaveSettingsAtExit() const { return saveSettings_; }
  // The command-line job; the dialer, terminal and receiver files windows clear their part
  // of it before they call RunCommandLineJob again.
  CmdLineJob& CommandLineJob() { return job_; }
  // A window carrying the job on reports that a part of it failed (the exit status says so).
  // The one place a job's failure is recorded; reason (when given) goes to standard error
  // of an unattended run.
  void MarkCommandLineJobFailed(const std::string& reason = std::string());
  void MarkCommandLineJobFoundNothing() { jobFoundNothing_ = true; }
  void MarkCommandLineJobProcessingFailed() { jobProcessingFailed_ = true; }
  const CmdLineJob& CommandLineJob() const { return job_; }
  bool ZModemTrace() const { return job_.zmodemTrace; }

  // The link state as the link code left it (SyncLinkState).
  struct LinkStateRec {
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
    int rcvrType = 0;           // RcvrType: 0 while no receiver is identified
    int modemStatusAtOpen = 0;  // bits 1 CTS, 2 DSR, 8 RLSD
  };
  const LinkStateRec& LinkState() const { return linkState_; }
  // Status windows are made when first opened, by class name; a closed one is forgotten and
  // freed after its close handler has returned.
  void SetStatusWindowFactory(std::function<QWidget*(const std::string&)> f) {
    statusFactory_ = std::move(f);
  }
  void StatusWindowClosed(const std::string& className, QWidget* window);
  int RcvrType() const { return linkState_.rcvrType; }
  bool PortOpen() const { return linkState_.portOpen; }
  bool ModemConnected() const { return linkState_.modemConnected; }
  // The link's part of the window (a test may put its own hooks in place).
  MainLinkHooks& LinkHooks() { return link_; }

  // The phone and modem lists loaded at start and written at exit. The link folder's list
  // managers take the stand-ins' place before the lists are loaded.
  C_SideListFile& PhoneList() { return *phoneList_; }
  C_SideListFile& ModemList() { return *modemList_; }
  void UseSideLists(std::unique_ptr<C_SideListFile> phone, std::unique_ptr<C_SideListFile> modem);
  bool PhoneListSaveAllowed() const { return phoneListSaveAllowed_; }
  bool ModemListSaveAllowed() const { return modemListSaveAllowed_; }
  cSpecialPaste& SpecialPaste() { return *specialPaste_; }

  // Side files: the program's path split, and the files beside it under its name.
  struct SideFileNames {
    std::filesystem::path programPath, programDir, sideDir;
    std::string programName;  // file name without extension
    std::filesystem::path iniPath, bmpPath, phoneListPath, modemListPath, rxhPath;
  };
  const SideFileNames& SideFiles() const { return side_; }

  // ---- Controls ----
  QFrame* TopStatusBar{};
  QFrame* LogoPanel{};
  QLabel* LogoMainImage{};
  QLabel* LogoWarnImage{};
  QLabel* LogoAlertImage{};
  std::array<QLabel*, 8> LogoGBallImage{};
  QFrame* DSRCTSPanel{};
  QLabel* DSROnLed{};
  QLabel* DSROffLed{};
  QLabel* CTSOnLed{};
  QLabel* CTSOffLed{};
  std::array<QLabel*, 3> StatusPanel{};  // the bottom status bar's panels
  QToolBar* FileToolBar1{};
  QToolBar* File2ToolBar{};
  QToolBar* ReceiverInfoToolBar{};
  QToolBar* ReceiverSettingsToolBar{};
  QToolBar* LocalConfigToolBar{};
  QAction *ToolDialButton{}, *ToolDisconnectButton{}, *ToolPollBaudButton{}, *ToolTermWinButton{};
  QAction *ToolDiagWinButton{}, *ToolChanSumButton{}, *ToolECEFPosButton{}, *ToolGeodPosButton{},
      *ToolRxrInfoButton{}, *ToolRTCMStatButton{}, *ToolSatVisButton{};
  QAction *RcvrFilesToolButton{}, *RcvrWebToolButton{}, *RcvrClockSetToolButton{},
      *RcvrPortSetToolButton{}, *RcvrPosSetToolButton{}, *RcvrSessSetToolButton{},
      *RcvrPrjSetToolButton{}, *RcvrRecSetToolButton{}, *RcvrRTCMSetToolButton{},
      *RcvrTrackSetToolButton{};
  QAction *LclPortToolButton{}, *MdmConfigToolButton{}, *PhoneListToolButton{}, *RINEXToolButton{},
      *PostDownloadToolButton{};
  QPushButton* TestButton{};
  QMenu *FileMenu{}, *ViewMenu{}, *ReceiverMenu{}, *ConfigMenu{}, *HelpMenu{};
  QAction *ConnectMenuItem{}, *HangMdmMenuItem{}, *PollRcvrMenuItem{}, *TermWinMenuItem{},
      *ExitMenuItem{}, *DiagnoticMsgsMenuItem{}, *RcvrFilesMenuItem{}, *ResetRcvrMenuItem{},
      *FirmwareUpldMenuItem{}, *PortMenuItem{}, *ModemMenuItem{}, *PhoneListMenuItem{},
      *RINEXSiteMenuItem{}, *PostCmdsEditMenuItem{}, *Miscellaneous1{}, *HelpAboutMenuItem{},
      *CmdLineMenuItem{}, *RTCMSetupMenuItem{};
  std::vector<QAction*> receiverTypeItems;  // shown by ShowReceiverMenus
  QMdiArea* MdiClient{};
  QTimer* PacketTimer{};
  QTimer* VisualAlertTimer{};
  QTimer* DutyCycleTimer{};
  QTimer* CloseFormTimer{};

  // ---- For tests and the screenshot ----
 signals:
  // The stop sequence has run: the program ends (whatever window is still around).
  void MainWindowClosed();

 public:
  TAlertWin* AlertWindow(int slot) const;
  int SlotLevel(int slot) const;
  QLabel* FrontIndicatorImage() const;
  const std::string& SoundName() const;
  const std::string& LastSoundPlayed() const;
  bool SettingsLoaded() const { return settingsLoaded_; }
  bool HasBackgroundPicture() const { return !background_.isNull(); }
  TDiagMessageWin* DiagWindow() const { return diagWin_; }
  int CloseTimerTicks() const { return closeTicks_; }
  bool StatusPanel2Lowered() const;
  // Stands in for the link code (tests of the status panels and the exit question).
  LinkStateRec& LinkStateForTest() { return linkState_; }
  // Lets the next close through as the close timer does.
  void AllowCloseForTest() { closeAllowed_ = true; }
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
  // Mainform.cpp
  void BuildControls();
  void CheckFonts();
  void FormSideFileNames(const std::filesystem::path& program);
  void LoadSettingsFile();
  void RemoveStaleTemporaries();
  bool LoadList(C_SideListFile& list, const std::filesystem::path& path, const char* what,
                const char* noMemoryText);
  void SaveList(C_SideListFile& list, bool allowed, const std::filesystem::path& path,
                const char* caption);
  void ApplyPlacement(QWidget* w, const WindowPlacementRec& p);
  void PlaceMainWindow();  // MAINWIN, once
  void PaintBackground(QPainter& p, QSize client);
  // MainformMenus.cpp
  void BuildMenus();
  void BuildToolBars(QHBoxLayout* row1, QHBoxLayout* row2);
  void OpenDiagWindow();
  // MainformAlerts.cpp
  void BuildIndicator();
  void BringIndicatorToFront(QLabel* image);
  void StopSound();
  // MainformLink.cpp
  void BuildLineLeds();

  // Members that live as long as the window.
  std::unique_ptr<C_SideListFile> phoneList_;
  std::unique_ptr<C_SideListFile> modemList_;
  std::unique_ptr<SpcClipboard> clipboard_;
  std::unique_ptr<cSpecialPaste> specialPaste_;
  SideFileNames side_;

  // Window life.
  bool closing_ = false;
  bool minimised_ = false;
  bool saveSettings_ = true;
  bool closeAllowed_ = false;
  bool noQuestion_ = false;
  bool statusPollingEnabled_ = true;
  bool receiverFileDownloadActive_ = false;
  bool firmwareUploadActive_ = false;
  bool firmwareUploadEnded_ = false;
  bool phoneListSaveAllowed_ = true;
  bool modemListSaveAllowed_ = true;
  bool settingsLoaded_ = true;
  bool firstShown_ = false;
  bool startedUp_ = false;
  bool placed_ = false;
  bool cmdLineError_ = false;
  bool jobFailed_ = false;
  bool jobFoundNothing_ = false;
  bool jobProcessingFailed_ = false;
  bool unattended_ = false;  // started with command-line words: alerts also go to stderr
  // The close waits while this slot's alert is up (a failed start or job ends after it).
  int closeWaitsForSlot_ = -1;
  // Ends a command-line job that cannot go on: its alert is up; the program closes after it.
  void FailCommandLineJob(int alertSlot);
  int closeTicks_ = 0;
  QPixmap background_;
  bool backgroundInstalled_ = false;
  QPoint lastMouse_{-1, -1};
  CmdLineJob job_;

  // Alerts and indicator (the slots, windows, pictures, timer and sounds).
  TAlertIndicator* alerts_ = nullptr;
  int bevelTick_ = 0;

  // Link and timers.
  MainLinkHooks link_;
  LinkStateRec linkState_;
  std::unique_ptr<C_MainLinkHost> linkHost_;
  std::unique_ptr<C_LinkControl> linkCtl_;
  bool packetTimerBusy_ = false;
  bool dutyTickActive_ = false;
  int lineCalls_ = 0;
  bool lineChangeTiming_ = false;
  std::int64_t lineChangeStart_ = 0;
  bool lineAlertRaised_ = false;
  int lastModemBits_ = 0;

  // Menus and windows.
  int storedRcvrMenuType_ = -1;
  TDiagMessageWin* diagWin_ = nullptr;
  bool diagCloseRequested_ = false;
  std::map<std::string, QWidget*> forms_;
  std::map<QWidget*, bool> deferredClose_;
  std::set<QObject*> statusFrames_;  // the status windows' MDI frames (Esc is routed inside)
  std::function<QWidget*(const std::string&)> statusFactory_;
  QString notAvailableShown_;
};

// The one main window; null before it is built and after it is gone.
extern TMainfrm* Mainfrm;
