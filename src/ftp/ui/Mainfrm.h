#pragma once
// Yarnholt's main window: the local and remote panes, the status pane and bar, the alert
// slots and indicator. The command-line job (C_FtpJobSeq), the request interface between
// copies (C_FtpRtInterface: the master's queue, the client's hand-over, the take-over) and
// the session's walk to the remembered directory (C_FtpSessionDir) are Qt-free units that
// the window steps from its timers and shows; every FTP call runs on the worker thread
// (C_FtpWorker), so the window and the request channel stay served while a server is slow.
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Alerts.h"
#include "common/Diagnost.h"
#include "common/Utility.h"
#include "common/ui/Hostsvc.h"
#include "ftp/Ftpchan.h"
#include "ftp/Ftpclient.h"
#include "ftp/Ftpcmdln.h"
#include "ftp/Ftpipc.h"
#include "ftp/Ftpjob.h"
#include "ftp/Ftpmaster.h"
#include "ftp/Ftppart.h"
#include "ftp/Ftpwalk.h"
#include "ftp/Ftpworker.h"
#include "ftp/Ftplist.h"
#include "ftp/Ftpsetng.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSoundEffect;
class QSplitter;
class QGroupBox;
class TAlertWin;
class TFtpConnectForm;
class TGenConfigForm;
namespace yarnholt {
class TCmdLineHelpWin;
}
using yarnholt::TCmdLineHelpWin;
class TAboutBox;

// A form timer that tests can hold still: in manual mode Start and Stop only set the
// flag, and the test calls the handler itself.
class FormTimer {
 public:
  FormTimer(QObject* parent, int intervalMs);
  void Start();
  void Stop();
  bool Active() const { return on_; }
  void SetInterval(int ms) { timer_->setInterval(ms); }
  QTimer* Q() { return timer_; }
  static void SetManual(bool on);
  static bool Manual();

 private:
  QTimer* timer_;
  bool on_ = false;
};

class TMainfrm : public QMainWindow, public host::Services, public DiagSink {
  Q_OBJECT
 public:
  // args: the words after the program path; iniPath: Yarnholt.INI beside the program.
  TMainfrm(std::vector<std::string> args, QString programName, QString iniPath,
           QWidget* parent = nullptr);
  ~TMainfrm() override;

  void SetForms(TFtpConnectForm* connect, TGenConfigForm* config, TCmdLineHelpWin* help,
                TAboutBox* about);

  // host::Services
  QWidget* MainWindow() override { return this; }
  bool Closing() const override { return closing_; }
  int AlertIndicatorLevel() const override { return indicatorLevel_; }
  void ShowAlert(int slot, int level, int durationMs, const std::string& text) override;
  void CloseAlertWindow(TAlertWin* window) override;
  void DisableMenus() override;
  void EnableMenus() override;
  // DiagSink: every diagnostic line goes to the status pane.
  void AddDiagText(const std::string& text) override;

  // ---- services of the alerts, log and status output ----
  void ShowAlert(int slot, int level, int durationMs, bool log, const std::string& text);
  void Log(const std::string& text);  // a time-stamped diagnostic line (data, not a format)
  void AddStatusText(const std::string& text);
  void ClearStatusPane();
  bool OpenLogFile(bool showBox);
  void CloseLogFile(bool announce);
  void SetIndicatorLevel(int level);
  void PlaySoundFile(const QString& path);
  void BusyCursor();
  void NormalCursor();
  void ShowDisconnected();
  void ShowConnecting();
  void ShowHost();
  void ShowResult(const QString& text);
  void OnVisualAlertTimerTick();

  // ---- main window and command line ----
  bool ParseCommandLine();
  bool ChangeRemoteDir(const std::string& name);
  void WalkToTargetPath();
  void StartRefresh(int delayMs);
  void SetAutoState(int state);
  void StoreCurrentSite();
  void SelectCurrentSite();
  void StartConnect();  // the site dialog's Connect: one attempt
  void OnFormShow();
  bool OnFormClose();  // false: the close is refused (it continues from the auto-sequence)
  void OnAutoSequenceTimerTick();
  void OnDoConnectTimerTick();
  void OnFTPSpecStateTimerTick();
  void OnWatchDogTimerTick();
  void OnC_IdFTPStatus(FtpStatus status, const std::string& text);
  void OnC_IdFTPConnected();
  void OnC_IdFTPDisconnected();

  // ---- interactive operations ----
  void ListRemoteDir();
  void UploadFile();
  void SetButtonStates();
  void SaveRemoteButtons();
  void RestoreRemoteButtons();
  void OnConnectButtonClick();
  void OnDisconnectButtonClick();
  void OnAbortXFrBitBtnClick();
  void OnLclNewFolderBitBtnClick();
  void OnRefreshDirBitBtnClick();
  void OnLclSendBtnClick() { UploadFile(); }
  void OnLclFileListBoxChange();
  void OnLclSelectDirListBoxDblClick();
  void OnRmtNewFolderBitBtnClick();
  void OnRmtRefreshDirBitBtnClick();
  void OnRmtChangeDirBitBtnClick();
  void OnRmtUpOneDirBitBtnClick();
  void OnRmtDeleteDirBitBtnClick();
  void OnRmtSendBtnClick();
  void RmtFileDelBtnClick();
  void OnRmtFileListBoxClick();
  void OnRmtFileListBoxDblClick();
  void OnC_IdFTPWork(FtpWorkMode mode, std::int64_t count);
  void OnC_IdFTPWorkBegin(FtpWorkMode mode, std::int64_t total);
  void OnC_IdFTPWorkEnd(FtpWorkMode mode);
  void OnExitMenuItemClick();
  void OnFTPHostSitesMenuItemClick();
  void OnOptionsMenuItemClick();
  void OnAboutMenuItemClick();
  void OnCmdLineOptMenuItemClick();
  // The new-folder prompts' answers (the prompt's completion callback).
  void NewRemoteFolder(const QString& name);
  void NewLocalFolder(const QString& name);
  // Moves the local pane to a directory.
  void SetLocalDirectory(const QString& dir);

  // ---- request interface between copies ----
  bool OpenRealTimeInterface();
  void CloseRealTimeInterface();
  void OnRtInterfaceTimerTick();

  // ---- state read by the dialogs and tests ----
  FtpSiteRec& CurrentSite() { return site_; }
  const FtpCmdLine& Cmd() const { return cmd_; }
  C_FtpJobSeq& Job() { return job_; }
  C_FTPReqQueue& Queue() { return rt_.Queue(); }
  const QString& ProgramName() const { return programName_; }
  bool IsConnected() const { return connected_; }
  bool IsMaster() const { return rt_.IsMaster(); }
  bool IsClient() const { return rt_.IsClient(); }
  int RtRole() const { return rt_.Role(); }
  int AutoState() const { return autoState_; }
  bool ConfigOk() const { return configOk_; }
  bool SaveSettingsOn() const { return saveSettings_; }
  int AlertLevel(int slot) const { return slots_.Level(slot); }
  TAlertWin* AlertWindow(int slot) const { return slots_.WindowOf(slot); }
  QStringList StatusLines() const;
  // 0 when the job did all it was asked (or for an interactive run), 1 otherwise.
  int ExitStatus() const;
  bool HasClosed() const { return closed_; }
  // Auto-sequence state 2: the job sequence runs (connect, walk or make, upload, close).
  static constexpr int kAutoJobRunning = 2;

  // Controls (form names).
  QPushButton *CnctBitBtn, *DisCnctBitBtn, *AbortXFrBitBtn;
  QFrame* LogoPanel;
  QLabel *LogoImage, *GBarImage;
  QMenu *FileMenuItem, *ConfigMenuItem, *HelpMenuItem;
  QAction *ExitMenuItem, *FTPHostSitesMenuItem, *OptionsMenuItem, *AboutMenuItem,
      *CmdLineOptMenuItem;
  QGroupBox *LocalDirPanel, *RemoteDirPanel;
  QLineEdit* CurrentPath;
  QListWidget *LclSelectDirListBox, *LclFileListBox;
  QComboBox* LclDriveComboBox;
  QPushButton *LclNewFolderBitBtn, *RefreshDirBitBtn, *LclSendBtn;
  QLineEdit* RemotePath;
  QListWidget* RmtFileListBox;
  QPushButton *RmtNewFolderBitBtn, *RmtRefreshDirBitBtn, *RmtChangeDirBitBtn,
      *RmtUpOneDirBitBtn, *RmtDeleteDirBitBtn, *RmtSendBtn, *RmtFileDelBtn;
  QPlainTextEdit* FTPStatusMemo;
  QLabel *StatusPanel0, *StatusPanel1;
  QSplitter *MainSplitter, *DirSplitter;
  FormTimer *AutoSequenceTimer, *DoConnectTimer, *FTPSpecStateTimer, *WatchDogTimer,
      *RtInterfaceTimer, *VisualAlertTimer;

 protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  friend class alerts::C_OwnerWindows<TAlertWin, TMainfrm>;
  TAlertWin* OpenAlertWindow(int slot, int level, int durationMs, const std::string& text);
  void FreeAlertWindow(TAlertWin* window);
  bool AlertWindowClosing(const TAlertWin* window) const;
  struct JobHost : FtpJobHost {
    explicit JobHost(TMainfrm& w) : w(w) {}
    void Log(const std::string& text) override { w.Log(text); }
    void Alert(int slot, int level, int ms, const std::string& text) override { w.ShowAlert(slot, level, ms, true, text); }
    void ShowConnecting() override;
    void ShowConnected() override;
    void ShowDisconnected() override;
    void ShowResult(const std::string& text) override;
    void ShowRemoteDir(const std::string& cwd) override;
    void ShowListing(const std::vector<std::string>& lines) override;
    void ShowTransfer(bool on, const std::string& name, std::int64_t total) override;
    TMainfrm& w;
  };
  struct RtHost : FtpRtHost {
    explicit RtHost(TMainfrm& w) : w(w) {}
    void Log(const std::string& text) override { w.Log(text); }
    void Alert(int slot, int level, int ms, const std::string& text) override { w.ShowAlert(slot, level, ms, true, text); }
    void CloseLog() override;
    void OpenLog() override;
    void Status(const std::string& text) override;
    void TookOver() override { w.TakeOverMaster(); }
    TMainfrm& w;
  };
  // One FTP call on the worker, waited for with the window's events served (the call may
  // be stopped meanwhile). Nothing else may call the server while it runs.
  FtpOpResult RunOp(const FtpOpRequest& op);
  // The job the command line asks for (-u or -c), on the selected site.
  FtpJobSpec CommandLineJob() const;
  void StartJob(const FtpJobSpec& spec);
  void StepJob();
  // The copy took the master role over: it carries out its own request.
  void TakeOverMaster();
  // One CWD with what it shows; cwd: the server's directory after it.
  bool ChangeDirOnServer(const std::string& name, std::string& cwd);
  void ShowProgress();
  void BuildForm();
  void ReadSettingsAtStart();
  void Message(const QString& text, const QString& caption, int icon);
  void StartWatchdog();
  void JobDone(bool ok);
  void MasterNextJob();
  std::vector<QPushButton*> RemoteButtons() const;
  bool SelectedEntry(FtpListEntry& e) const;
  QString LocalDir() const;
  void FillLocalLists();

  std::vector<std::string> args_;
  QString programName_, iniPath_;
  bool unattended_ = false;  // job options on the command line: nobody answers a box
  FtpSiteRec site_;
  FtpCmdLine cmd_;
  // The record of uploads under way outlives the worker, whose thread writes it.
  C_FtpPartials partials_;
  // The worker before the sequences that use it, and freed after them.
  std::unique_ptr<C_FtpWorker> worker_;
  JobHost jobHost_{*this};
  RtHost rtHost_{*this};
  C_FtpJobSeq job_;
  bool opRunning_ = false, interactiveConnected_ = false;
  std::string cwd_, loginDir_;
  TFtpConnectForm* connectForm_ = nullptr;
  TGenConfigForm* configForm_ = nullptr;
  TCmdLineHelpWin* helpWin_ = nullptr;
  TAboutBox* aboutBox_ = nullptr;

  bool configOk_ = true, saveSettings_ = true;
  bool connected_ = false, connecting_ = false, uploading_ = false, uploadCancelled_ = false,
       downloading_ = false, downloadCancelled_ = false, stopRequested_ = false;
  bool closing_ = false, closed_ = false, shown_ = false, formShown_ = false, placed_ = false;
  // The panes' split of the normal window (local panel's width, directory panels' height).
  std::pair<int, int> normalSplit_{0, 0};
  void PlaceMainWindow();  // MAINWIN and the split, once
  void ApplyNormalSplit();
  std::pair<int, int> CurrentSplit() const;
  int autoState_ = 0, autoTicks_ = 0;
  int connectTicks_ = 0;
  int specState_ = 1, specNext_ = 1;
  IntervalTimerRec specInterval_;
  bool pathStyle_ = true;
  C_FtpSessionDir sessionDir_{FtpSettings(), site_};
  int watchdogTicks_ = 0;
  bool cmdLineError_ = false;
  int jobResult_ = -1;  // -1 not finished, 0 done, 1 failed
  std::string uploadName_, downloadName_;
  std::int64_t uploadTotal_ = 0, downloadSize_ = 0;
  std::vector<bool> savedButtons_;

  C_FtpRtInterface rt_{rtHost_};
  bool closeRequested_ = false;
  bool workStopped_ = false;  // closing cut a job or left requests undone

  alerts::C_OwnerWindows<TAlertWin, TMainfrm> alertWindows_{*this};
  alerts::C_AlertSlots<TAlertWin> slots_{alerts::kYarnholt.rules, alertWindows_};
  int indicatorLevel_ = 0, seenLevel_ = -1, frame_ = 0, blink_ = 0, soundTicks_ = 0;
  bool indicatorBusy_ = false;
  QString sound_;
  QSoundEffect* player_ = nullptr;
  int statusLines_ = 0;
};

extern TMainfrm* Mainfrm;
