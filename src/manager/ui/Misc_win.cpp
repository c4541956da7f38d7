#include "manager/ui/Misc_win.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>

#include "common/Utility.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Selctdir.h"
#include "common/ui/Winutil.h"
#include "manager/ui/Mainform.h"

TMiscOptionsEdit* MiscOptionsEdit = nullptr;

namespace {
const char kOutputPathError[] =
    "The current output path does not exist.\nYou must set to a valid path before continuing.";
const char kEntryError[] = "ERROR: Data Entry Error";
constexpr int kOutputsPage = 2;

QCheckBox* Check(QWidget* page, const char* name, const char* text, const char* hint, int y) {
  auto* c = new QCheckBox(text, page);
  c->setObjectName(name);
  c->setToolTip(hint);
  c->setGeometry(16, y, 480, 22);
  return c;
}
}  // namespace

TMiscOptionsEdit::TMiscOptionsEdit(QWidget* parent)
    : TMenuHoldDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("MiscOptionsEdit");
  setWindowTitle("Miscellaneous Configuration Options");
  QFont f(winutil::ProportionalFontFamily(), 9);
  f.setBold(true);
  setFont(f);
  setFixedSize(546, 325);
  TabbedNotebook = new QTabWidget(this);
  TabbedNotebook->setGeometry(6, 6, 534, 262);

  auto* sounds = new QWidget;
  PlayWarningCheckBox = Check(sounds, "PlayWarningCheckBox", "Play sound file on Warning",
                              "Check to play sound file when warning (yellow) flashed", 12);
  WarningFileSelectButn = new QPushButton("Select File", sounds);
  WarningFileSelectButn->setToolTip("Push to locate warning sound file on disk");
  WarningFileSelectButn->setGeometry(32, 40, 100, 26);
  WarningFileShow = new QLabel(sounds);
  WarningFileShow->setGeometry(142, 40, 370, 26);
  PlayAlertCheckBox = Check(sounds, "PlayAlertCheckBox", "Play sound file on Alert",
                            "Check to play sound file when alert (red) flashed", 100);
  AlertFileSelectButn = new QPushButton("Select File", sounds);
  AlertFileSelectButn->setToolTip("Push to locate alert sound file on disk");
  AlertFileSelectButn->setGeometry(32, 128, 100, 26);
  AlertFileShow = new QLabel(sounds);
  AlertFileShow->setGeometry(142, 128, 370, 26);
  TabbedNotebook->addTab(sounds, "&Alert Sounds");

  auto* diag = new QWidget;
  LogOutputChkBox = Check(diag, "LogOutputChkBox", "Output diagnostics message log file (e.g., 97233.LOG)",
                          "Check to output log file to primary data directory", 16);
  WriteVerbDiagLogMsg = Check(diag, "WriteVerbDiagLogMsg", "Write verbose diagnostic messages to log File",
                              "Check to output verbose diagnostic messages in log file", 48);
  VerboseDiagChkBox = Check(diag, "VerboseDiagChkBox", "Display verbose diagnostic messages",
                            "Check to display verbose diagnostic messages in loggin summary window", 80);
  TabbedNotebook->addTab(diag, "&Diagnostic Msgs");

  auto* outputs = new QWidget;
  auto* og = new QGroupBox(" File Output Options ", outputs);
  og->setGeometry(10, 10, 506, 110);
  (new QLabel("Output Path:", og))->setGeometry(12, 28, 100, 22);
  OutputPathEdit = new QLineEdit(og);
  OutputPathEdit->setObjectName("OutputPathEdit");
  OutputPathEdit->setReadOnly(true);
  OutputPathEdit->setToolTip("Output File Path");
  OutputPathEdit->setGeometry(12, 52, 482, 24);
  OutPathBrowseButton = new QPushButton("&Browse ...", og);
  OutPathBrowseButton->setGeometry(12, 80, 100, 24);
  TabbedNotebook->addTab(outputs, "&Outputs");

  auto* protocol = new QWidget;
  auto* pg = new QGroupBox("ZModem Protocol File Transfer Parameters ", protocol);
  pg->setGeometry(6, 4, 514, 220);
  (new QLabel("Download", pg))->setGeometry(260, 20, 90, 18);
  (new QLabel("Upload", pg))->setGeometry(380, 20, 90, 18);
  auto edit = [&](const char* name, int chars, const char* hint, int x, int y) {
    auto* e = new QLineEdit(pg);
    e->setObjectName(name);
    e->setMaxLength(chars);
    e->setToolTip(hint);
    e->setGeometry(x, y, 90, 22);
    e->installEventFilter(this);
    return e;
  };
  auto label = [&](const char* text, int y) { (new QLabel(text, pg))->setGeometry(10, y, 240, 22); };
  label("Transfer Block Size:", 42);
  ZMDnBlkSizeEdit = edit("ZMDnBlkSizeEdit", 5, "(bytes) The size of ZModem download data packet", 260, 42);
  ZMUpBlkSizeEdit = edit("ZMUpBlkSizeEdit", 5, "(bytes) The size of ZModem upload data packet", 380, 42);
  label("Synchronization Window Size:", 70);
  ZMDnWinSizeEdit = edit("ZMDnWinSizeEdit", 8, "(blocks) On Download, number of Blocks before synchronize packet exchanged", 260, 70);
  ZMUpWinSizeEdit = edit("ZMUpWinSizeEdit", 8, "(blocks) On Upload, number of Blocks before synchronize packet exchanged", 380, 70);
  label("Protocol Start-up Timeout:", 98);
  ZmStartTimeOutEdit = edit("ZmStartTimeOutEdit", 6, "(seconds) The maximum wait time for a ZModem transfer to start.", 260, 98);
  label("Inter-Frame Timeout:", 126);
  ZmFrameTimeoutEdit = edit("ZmFrameTimeoutEdit", 6, "(seconds) The maximum wait time between ZModem frames.", 260, 126);
  label("Frame Command Response Timeout:", 154);
  ZmCmdTimeoutEdit = edit("ZmCmdTimeoutEdit", 6, "(seconds) The maximum wait time for receiver to respond to a protocol command.", 260, 154);
  ZmUpRecovCheckBox = Check(pg, "ZmUpRecovCheckBox", "Automatic recovery mode enabled on firmware uploads",
                            "(see Manual for Details) Selecting causes program to use ZModem file upload append mode", 186);
  TabbedNotebook->addTab(protocol, "&Protocol");

  auto* misc = new QWidget;
  ShowBckgndBMPCheckBox = Check(misc, "ShowBckgndBMPCheckBox", "Display the Background Bitmap ",
                                "Takes effect on the next start of VORN", 16);
  AutoDetectChkBx = Check(misc, "AutoDetectChkBx", "Automatically detect receiver or modem presence on start-up",
                          "Select to automatically detect presence of receiver/modem on startup", 48);
  ReopenSWinsCheckBox = Check(misc, "ReopenSWinsCheckBox", "Automatically reopen displayed status windows on next start-up",
                              "Selecting will have open receiver status windows opened on next startup of program", 80);
  TabbedNotebook->addTab(misc, "&Miscellaneous");

  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setGeometry(170, 284, 90, 28);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setGeometry(286, 284, 90, 28);

  connect(OKBtn, &QPushButton::clicked, this, &TMiscOptionsEdit::OnOkClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TMiscOptionsEdit::OnCancelClick);
  connect(OutPathBrowseButton, &QPushButton::clicked, this, &TMiscOptionsEdit::OnOutPathBrowseButtonClick);
  connect(WarningFileSelectButn, &QPushButton::clicked, this, &TMiscOptionsEdit::OnWarningFileSelectButnClick);
  connect(AlertFileSelectButn, &QPushButton::clicked, this, &TMiscOptionsEdit::OnAlertFileSelectButnClick);
  connect(VerboseDiagChkBox, &QCheckBox::clicked, this, &TMiscOptionsEdit::OnVerboseDiaghkBoxClick);
  connect(LogOutputChkBox, &QCheckBox::clicked, this, &TMiscOptionsEdit::OnLogOutputChkBoxClick);
  connect(WriteVerbDiagLogMsg, &QCheckBox::clicked, this, &TMiscOptionsEdit::OnWriteVerbDiagLogMsgClick);
  connect(PlayWarningCheckBox, &QCheckBox::clicked, this, &TMiscOptionsEdit::OnPlayWarningCheckBoxClick);
  connect(PlayAlertCheckBox, &QCheckBox::clicked, this, &TMiscOptionsEdit::OnPlayAlertCheckBoxClick);
  connect(ZmUpRecovCheckBox, &QCheckBox::clicked, this, &TMiscOptionsEdit::OnZmUpRecovCheckBoxClick);
  connect(ShowBckgndBMPCheckBox, &QCheckBox::clicked, this, &TMiscOptionsEdit::OnShowBckgndBMPCheckBoxClick);
  connect(AutoDetectChkBx, &QCheckBox::clicked, this, &TMiscOptionsEdit::OnAutoDetectChkBxClick);
  connect(ReopenSWinsCheckBox, &QCheckBox::clicked, this, &TMiscOptionsEdit::OnReopenSWinsCheckBoxClick);
  setMouseTracking(true);
}

bool TMiscOptionsEdit::TransferRunning() const { return Mainfrm && Mainfrm->ReceiverFileDownloadActive(); }

void TMiscOptionsEdit::OnOpening() {
  winutil::CentreOver(this, nullptr);
  OnShowWin();
}

void TMiscOptionsEdit::PrepareSoundDialog(const std::string& file, QString& name, QString& dir) {
  const QFileInfo fi(QString::fromStdString(file));
  if (CheckFileExists(file)) {
    name = fi.fileName();
    dir = fi.absolutePath();
  } else {
    name.clear();
    dir = CheckDirectoryExists(fi.path().toStdString()) && !file.empty() ? fi.path()
                                                                         : TSelectDir::FallbackFolder();
  }
}

void TMiscOptionsEdit::OutputPathError() {
  dlg::Message(this, kOutputPathError, "Ouput Path Error", dlg::Icon::Error);
  TabbedNotebook->setCurrentIndex(kOutputsPage);
  pathValid_ = false;
}

void TMiscOptionsEdit::OnShowWin() {
  updating_ = false;
  bmpNoticePending_ = true;
  v_.diagLogFile = GetDiagLogFile();
  v_.logVerbose = GetLogVerboseDiags();
  v_.dispVerbose = GetDispVerboseDiag();
  v_.playWarning = GetPlayWarningSnd();
  v_.warningFile = GetWarningSoundFile();
  v_.playAlert = GetPlayAlertSound();
  v_.alertFile = GetAlertSoundFile();
  v_.zmodem = GetZmodemParms();
  v_.showBmp = GetShowBmp();
  v_.autoDetect = GetAutoDtctRcvr();
  v_.reopenWindows = GetShowStwinOnStrt();
  v_.outputPath = GetOutputPath();
  pathAtShow_ = v_.outputPath;
  PrepareSoundDialog(v_.warningFile, warnDlgFile_, warnDlgDir_);
  PrepareSoundDialog(v_.alertFile, alertDlgFile_, alertDlgDir_);

  OutputPathEdit->setText(QString::fromStdString(v_.outputPath));
  if (!CheckDirectoryExists(v_.outputPath)) OutputPathError();
  else pathValid_ = true;
  if (Mainfrm) {
    Mainfrm->DisableMenus();
    HoldUntilEnd([] {
      if (Mainfrm) Mainfrm->EnableMenus();
    });
  }

  updating_ = true;
  VerboseDiagChkBox->setChecked(v_.dispVerbose != 0);
  updating_ = false;
  const bool busy = TransferRunning();
  OKBtn->setEnabled(!busy);
  VerboseDiagChkBox->setEnabled(!busy);
  FillDiagPage();
  FillSoundPages();
  FillProtocolPage();
  FillMiscPage();
}

void TMiscOptionsEdit::FillDiagPage() {
  updating_ = true;
  LogOutputChkBox->setChecked(v_.diagLogFile != 0);
  WriteVerbDiagLogMsg->setChecked(v_.logVerbose != 0);
  updating_ = false;
  const bool busy = TransferRunning();
  LogOutputChkBox->setEnabled(!busy);
  WriteVerbDiagLogMsg->setEnabled(!busy && LogOutputChkBox->isChecked());
}

void TMiscOptionsEdit::FillSoundPages() {
  const bool busy = TransferRunning();
  updating_ = true;
  PlayWarningCheckBox->setChecked(v_.playWarning != 0);
  PlayAlertCheckBox->setChecked(v_.playAlert != 0);
  updating_ = false;
  WarningFileShow->setText(QString::fromStdString(v_.warningFile));
  AlertFileShow->setText(QString::fromStdString(v_.alertFile));
  PlayWarningCheckBox->setEnabled(!busy);
  WarningFileSelectButn->setEnabled(!busy && v_.playWarning);
  WarningFileShow->setEnabled(!busy && v_.playWarning);
  PlayAlertCheckBox->setEnabled(!busy);
  AlertFileSelectButn->setEnabled(!busy && v_.playAlert);
  AlertFileShow->setEnabled(!busy && v_.playAlert);
}

void TMiscOptionsEdit::FillProtocolPage() {
  const ZmodemParmsRec& z = v_.zmodem;
  ZMUpBlkSizeEdit->setText(QString::number(z.uploadBlockSize));
  ZMUpWinSizeEdit->setText(QString::number(z.uploadWindow));
  ZMDnBlkSizeEdit->setText(QString::number(z.downloadBlockSize));
  ZMDnWinSizeEdit->setText(QString::number(z.downloadWindow));
  ZmStartTimeOutEdit->setText(QString::number(z.startupTimeout));
  ZmFrameTimeoutEdit->setText(QString::number(z.interFrameTimeout));
  ZmCmdTimeoutEdit->setText(QString::number(z.commandTimeout));
  updating_ = true;
  ZmUpRecovCheckBox->setChecked(z.uploadRecovery != 0);
  updating_ = false;
}

void TMiscOptionsEdit::FillMiscPage() {
  updating_ = true;
  ShowBckgndBMPCheckBox->setChecked(v_.showBmp != 0);
  AutoDetectChkBx->setChecked(v_.autoDetect != 0);
  ReopenSWinsCheckBox->setChecked(v_.reopenWindows != 0);
  updating_ = false;
  ShowBckgndBMPCheckBox->setEnabled(!TransferRunning());
}

void TMiscOptionsEdit::OnVerboseDiaghkBoxClick() { v_.dispVerbose = VerboseDiagChkBox->isChecked(); }

void TMiscOptionsEdit::OnLogOutputChkBoxClick() {
  if (updating_) return;
  v_.diagLogFile = LogOutputChkBox->isChecked();
  FillDiagPage();
}

void TMiscOptionsEdit::OnWriteVerbDiagLogMsgClick() {
  if (updating_) return;
  v_.logVerbose = WriteVerbDiagLogMsg->isChecked();
  FillDiagPage();
}

void TMiscOptionsEdit::OnPlayWarningCheckBoxClick() {
  if (updating_) return;
  v_.playWarning = PlayWarningCheckBox->isChecked();
  FillSoundPages();
}

void TMiscOptionsEdit::OnPlayAlertCheckBoxClick() {
  if (updating_) return;
  v_.playAlert = PlayAlertCheckBox->isChecked();
  FillSoundPages();
}

void TMiscOptionsEdit::OnZmUpRecovCheckBoxClick() {
  if (updating_) return;
  v_.zmodem.uploadRecovery = ZmUpRecovCheckBox->isChecked();
}

void TMiscOptionsEdit::OnShowBckgndBMPCheckBoxClick() {
  v_.showBmp = ShowBckgndBMPCheckBox->isChecked();
  if (updating_) return;
  FillMiscPage();
  if (bmpNoticePending_) {
    bmpNoticePending_ = false;
    dlg::Message(this,
                 "The change you have requested with respect to the Backround\nbitmap will occur the "
                 "next time you start this program: i.e.,\nyou must exit and then restart this "
                 "program for the change to\ntake effect.",
                 "Parameter Change Notice", dlg::Icon::Information);
  }
}

void TMiscOptionsEdit::OnAutoDetectChkBxClick() {
  if (updating_) return;
  v_.autoDetect = AutoDetectChkBx->isChecked();
  FillMiscPage();
}

void TMiscOptionsEdit::OnReopenSWinsCheckBoxClick() {
  if (updating_) return;
  v_.reopenWindows = ReopenSWinsCheckBox->isChecked();
  FillMiscPage();
}

QString TMiscOptionsEdit::SelectSound(const QString& caption, const QString& name, const QString& dir) {
  const QString start = name.isEmpty() ? dir : dir + "/" + name;
  return dlg::Current().OpenFile(this, caption, start, "Wave Files (*.wav *.WAV)");
}

void TMiscOptionsEdit::OnWarningFileSelectButnClick() {
  const QString f = SelectSound("Select Warning Sound File", warnDlgFile_, warnDlgDir_);
  if (f.isEmpty() || !QFileInfo(f).isFile()) return;
  v_.warningFile = f.toStdString();
  WarningFileShow->setText(f);
  if (Mainfrm) Mainfrm->PlaySoundFile(v_.warningFile);
}

void TMiscOptionsEdit::OnAlertFileSelectButnClick() {
  const QString f = SelectSound("Select Alert Sound File", alertDlgFile_, alertDlgDir_);
  if (f.isEmpty() || !QFileInfo(f).isFile()) return;
  v_.alertFile = f.toStdString();
  AlertFileShow->setText(f);
  if (Mainfrm) Mainfrm->PlaySoundFile(v_.alertFile);
}

void TMiscOptionsEdit::OnOutPathBrowseButtonClick() {
  setEnabled(false);
  if (!SelectDir) SelectDir = new TSelectDir;  // a form of its own, like the one made at start
  SelectDir->ShowSelectDirectory(
      this, "Select Output File Path",
      [this](bool accepted, const QString& path) {
        if (accepted) {
          pathValid_ = true;
          v_.outputPath = path.toStdString();
          OutputPathEdit->setText(path);
        }
        setEnabled(true);
      },
      [this] { setEnabled(false); }, QString::fromStdString(v_.outputPath));
}

bool TMiscOptionsEdit::CheckEdit(QLineEdit* e, std::int32_t& field, int low, int high, const char* message) {
  int value = 0;
  const QByteArray text = e->text().toLatin1();
  if (std::sscanf(text.constData(), "%d", &value) == 1 && value >= low && value <= high) {
    field = value;
    e->setText(QString::number(value));
    return true;
  }
  dlg::Message(this, message, kEntryError, dlg::Icon::Error);
  e->setFocus();
  return false;
}

bool TMiscOptionsEdit::CheckTimeoutOrder(QLineEdit* e) {
  if (v_.zmodem.interFrameTimeout >= v_.zmodem.commandTimeout) return true;
  dlg::Message(this,
               "The Inter-frame timeout parameter must be greater than\n or equal to command response "
               "timeout paramter.",
               kEntryError, dlg::Icon::Error);
  e->setFocus();
  return false;
}

constexpr int kNoLimit = 0x7fffffff;

bool TMiscOptionsEdit::OnZMDnBlkSizeEditExit() {
  return CheckEdit(ZMDnBlkSizeEdit, v_.zmodem.downloadBlockSize, 128, 2048,
                   "Illegal value for download transfer block size.");
}
bool TMiscOptionsEdit::OnZMUpBlkSizeEditExit() {
  return CheckEdit(ZMUpBlkSizeEdit, v_.zmodem.uploadBlockSize, 128, 2048,
                   "Illegal value for upload transfer block size.");
}
bool TMiscOptionsEdit::OnZMDnWinSizeSizeEditExit() {
  return CheckEdit(ZMDnWinSizeEdit, v_.zmodem.downloadWindow, 5, kNoLimit,
                   "Illegal value for download window size.");
}
bool TMiscOptionsEdit::OnZMUpWinSizeSizeEditExit() {
  return CheckEdit(ZMUpWinSizeEdit, v_.zmodem.uploadWindow, 5, kNoLimit,
                   "Illegal value for upload window size.");
}
bool TMiscOptionsEdit::OnZmStartTimeOutEditExit() {
  return CheckEdit(ZmStartTimeOutEdit, v_.zmodem.startupTimeout, 5, kNoLimit,
                   "Illegal value for protocol start-up timeout.");
}
bool TMiscOptionsEdit::OnZmFrameTimeoutEditExit() {
  return CheckEdit(ZmFrameTimeoutEdit, v_.zmodem.interFrameTimeout, 5, kNoLimit,
                   "Illegal value for protocol inter-frame timeout.") &&
         CheckTimeoutOrder(ZmFrameTimeoutEdit);
}
bool TMiscOptionsEdit::OnZmCmdTimeoutEditExit() {
  return CheckEdit(ZmCmdTimeoutEdit, v_.zmodem.commandTimeout, 5, kNoLimit,
                   "Illegal value for protocol command response timeout.") &&
         CheckTimeoutOrder(ZmCmdTimeoutEdit);
}

void TMiscOptionsEdit::OnOkClick() {
  if (!CheckDirectoryExists(v_.outputPath)) {
    OutputPathError();
    return;
  }
  SetDispVerboseDiag(v_.dispVerbose);
  SetDiagLogFile(v_.diagLogFile);
  SetLogVerboseDiags(v_.logVerbose);
  SetPlayWarningSnd(v_.playWarning);
  SetWarningSoundFile(v_.warningFile);
  SetPlayAlertSound(v_.playAlert);
  SetAlertSoundFile(v_.alertFile);
  SetZmodemParms(v_.zmodem);
  SetShowBmp(v_.showBmp);
  SetAutoDtctRcvr(v_.autoDetect);
  SetShowStwinOnStrt(v_.reopenWindows);
  SetOutputPath(v_.outputPath);
  if (Mainfrm) {
    if (!v_.diagLogFile) {
      Mainfrm->CloseDailyLog(false);
    } else {
      // The old day's log is told where the new one opens.
      if (v_.outputPath != pathAtShow_) Mainfrm->CloseDailyLog(true);
      Mainfrm->OpenDailyLog();
    }
  }
  close();
}

void TMiscOptionsEdit::OnCancelClick() { close(); }

void TMiscOptionsEdit::closeEvent(QCloseEvent* e) {
  e->accept();
  OnCloseWin();
}

// The menus come back through the base, however the dialog ends.
void TMiscOptionsEdit::OnCloseWin() {}

void TMiscOptionsEdit::OnFormMouseMove(const QPoint& p) {
  if (p == lastMouse_) return;
  lastMouse_ = p;
  if (Mainfrm) Mainfrm->ResetIdleTimer();
}

bool TMiscOptionsEdit::eventFilter(QObject* o, QEvent* e) {
  auto* edit = qobject_cast<QLineEdit*>(o);
  if (edit && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {  // NextTabStopOnEnterKey
      focusNextChild();
      return true;
    }
  }
  if (edit && e->type() == QEvent::FocusOut && QApplication::focusWidget() != CancelBtn && isVisible()) {
    if (edit == ZMDnBlkSizeEdit) OnZMDnBlkSizeEditExit();
    else if (edit == ZMUpBlkSizeEdit) OnZMUpBlkSizeEditExit();
    else if (edit == ZMDnWinSizeEdit) OnZMDnWinSizeSizeEditExit();
    else if (edit == ZMUpWinSizeEdit) OnZMUpWinSizeSizeEditExit();
    else if (edit == ZmStartTimeOutEdit) OnZmStartTimeOutEditExit();
    else if (edit == ZmFrameTimeoutEdit) OnZmFrameTimeoutEditExit();
    else if (edit == ZmCmdTimeoutEdit) OnZmCmdTimeoutEditExit();
  }
  if (e->type() == QEvent::MouseMove)
    OnFormMouseMove(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
  return QDialog::eventFilter(o, e);
}
