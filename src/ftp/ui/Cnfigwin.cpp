#include "ftp/ui/Cnfigwin.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/ui/Winutil.h"
#include "common/Utility.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Selctdir.h"
#include "ftp/Ftpsetng.h"
#include "ftp/ui/Mainfrm.h"
#include "platform/Files.h"
#include "platform/Numbers.h"

namespace {
const char kNoFile[] = "(no file selected)";
}

TGenConfigForm::TGenConfigForm(QWidget* parent) : TMenuHoldDialog(parent) {
  setObjectName("GenConfigForm");
  setWindowTitle("FTP Configuration");
  auto* v = new QVBoxLayout(this);
  TabbedNotebook = new QTabWidget(this);
  // Auto options.
  auto* auto_ = new QWidget;
  auto* ag = new QGroupBox(" Automatic/Command-Line Controls ", auto_);
  auto* af = new QFormLayout(ag);
  AutoAttemptEdit = new QLineEdit(ag);
  AutoAttemptEdit->setMaxLength(10);
  AutoDelayEdit = new QLineEdit(ag);
  AutoDelayEdit->setMaxLength(15);
  af->addRow("FTP Host Connect Attempts:", AutoAttemptEdit);
  af->addRow("Delay Between Host Attempts:", AutoDelayEdit);
  (new QVBoxLayout(auto_))->addWidget(ag);
  TabbedNotebook->addTab(auto_, "&Auto Options");
  // Sounds.
  auto* snd = new QWidget;
  auto* sv = new QVBoxLayout(snd);
  PlayWarningCheckBox = new QCheckBox("Play sound file on Warning", snd);
  WarningFileSelectButn = new QPushButton(style()->standardIcon(QStyle::SP_MediaVolume), "Select File", snd);
  WarningFileShow = new QLabel(kNoFile, snd);
  PlayAlertCheckBox = new QCheckBox("Play sound file on Alert", snd);
  AlertFileSelectButn = new QPushButton(style()->standardIcon(QStyle::SP_MediaVolume), "Select File", snd);
  AlertFileShow = new QLabel(kNoFile, snd);
  for (QWidget* w : std::initializer_list<QWidget*>{PlayWarningCheckBox, WarningFileSelectButn, WarningFileShow,
                                                     PlayAlertCheckBox, AlertFileSelectButn, AlertFileShow})
    sv->addWidget(w);
  TabbedNotebook->addTab(snd, "&Sounds");
  // Log file.
  auto* logp = new QWidget;
  auto* lv = new QVBoxLayout(logp);
  LogFileCheckBox = new QCheckBox("Output log file (e.g., FTP97233.LOG)", logp);
  LogOutPathLabel = new QLabel("Output Path:", logp);
  LogOutPathEdit = new QLineEdit(logp);
  LogOutPathEdit->setReadOnly(true);
  LogPathBrowseBtn = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), "Browse ...", logp);
  lv->addWidget(LogFileCheckBox);
  lv->addWidget(LogOutPathLabel);
  lv->addWidget(LogOutPathEdit);
  lv->addWidget(LogPathBrowseBtn);
  lv->addStretch();
  TabbedNotebook->addTab(logp, "&Log File");
  v->addWidget(TabbedNotebook);
  auto* row = new QHBoxLayout;
  OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  row->addStretch();
  row->addWidget(OKBtn);
  row->addWidget(CancelBtn);
  v->addLayout(row);
  resize(460, 300);

  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  connect(AutoAttemptEdit, &QLineEdit::editingFinished, this, [this] { if (!CancelBtn->hasFocus()) OnAutoAttemptEditExit(); });
  connect(AutoDelayEdit, &QLineEdit::editingFinished, this, [this] { if (!CancelBtn->hasFocus()) OnAutoDelayEditExit(); });
  connect(PlayWarningCheckBox, &QCheckBox::clicked, this, [this] { OnPlayWarningCheckBoxClick(); });
  connect(PlayAlertCheckBox, &QCheckBox::clicked, this, [this] { OnPlayAlertCheckBoxClick(); });
  connect(LogFileCheckBox, &QCheckBox::clicked, this, [this] { OnLogFileCheckBoxClick(); });
  connect(WarningFileSelectButn, &QPushButton::clicked, this, [this] { OnWarningFileSelectButnClick(); });
  connect(AlertFileSelectButn, &QPushButton::clicked, this, [this] { OnAlertFileSelectButnClick(); });
  connect(LogPathBrowseBtn, &QPushButton::clicked, this, [this] { OnLogPathBrowseBtnClick(); });
}

void TGenConfigForm::OnOpening() {
  OnFormShow();
}

void TGenConfigForm::PathError() {
  dlg::Message(this, "The current output path for the log file does not exist.\nYou must set it to a valid path before continuing.",
               "Ouput Path Error", dlg::Icon::Error);
  TabbedNotebook->setCurrentIndex(2);
}

void TGenConfigForm::OnFormShow() {
  HoldHostMenus();
  if (QWidget* m = host::Current().MainWindow())
    winutil::MoveFrameTo(this, m->geometry().topLeft() + QPoint(20, 100));
  else
    winutil::MoveFrameTo(this, QPoint(20, 20));
  const FtpSettingsRec& st = FtpSettings();
  attempts_ = st.connectAttempts;
  delay_ = st.connectDelay;
  playWarning_ = st.playWarning;
  playAlert_ = st.playAlert;
  warningFile_ = st.warningFile;
  alertFile_ = st.alertFile;
  logFile_ = st.logFile;
  logPath_ = oldLogPath_ = st.logPath;
  if (!CheckDirectoryExists(logPath_)) PathError();
  ShowControls();
}

void TGenConfigForm::ShowControls(bool edits) {
  if (edits) {
    AutoAttemptEdit->setText(QString::number(attempts_ <= 0 ? -1 : attempts_));
    AutoDelayEdit->setText(QString::fromStdString(plat::FormatFixed(delay_ <= 30 ? 30 : delay_, 0)));
  }
  PlayWarningCheckBox->setChecked(playWarning_ != 0);
  WarningFileShow->setText(warningFile_.empty() ? kNoFile : QString::fromStdString(warningFile_));
  WarningFileSelectButn->setEnabled(playWarning_ != 0);
  WarningFileShow->setEnabled(playWarning_ != 0);
  PlayAlertCheckBox->setChecked(playAlert_ != 0);
  AlertFileShow->setText(alertFile_.empty() ? kNoFile : QString::fromStdString(alertFile_));
  AlertFileSelectButn->setEnabled(playAlert_ != 0);
  AlertFileShow->setEnabled(playAlert_ != 0);
  LogFileCheckBox->setChecked(logFile_ != 0);
  LogOutPathEdit->setText(QString::fromStdString(logPath_));
  LogPathBrowseBtn->setEnabled(logFile_ != 0);
  LogOutPathEdit->setEnabled(logFile_ != 0);
}

bool TGenConfigForm::OnAutoAttemptEditExit() {
  const auto v = plat::ParseInteger(AutoAttemptEdit->text().toStdString());
  if (!v || *v > 1000000) {
    dlg::Message(this, "Illegal value for FTP Host Connect Attempts.", "ERROR: Illegal Data Entry", dlg::Icon::Error);
    AutoAttemptEdit->setFocus();
    return false;
  }
  attempts_ = *v <= 0 ? -1 : static_cast<int>(*v);
  AutoAttemptEdit->setText(QString::number(attempts_));
  return true;
}

bool TGenConfigForm::OnAutoDelayEditExit() {
  const auto v = plat::ParseDouble(AutoDelayEdit->text().toStdString());
  if (!v || !(*v < 1e9)) {
    dlg::Message(this, "Illegal value for Delay Between Host Attempts.", "ERROR: Illegal Data Entry", dlg::Icon::Error);
    AutoDelayEdit->setFocus();
    return false;
  }
  delay_ = *v <= 30 ? 30 : *v;
  AutoDelayEdit->setText(QString::fromStdString(plat::FormatFixed(delay_, 0)));
  return true;
}

void TGenConfigForm::OnPlayWarningCheckBoxClick() {
  playWarning_ = PlayWarningCheckBox->isChecked();
  ShowControls();
}
void TGenConfigForm::OnPlayAlertCheckBoxClick() {
  playAlert_ = PlayAlertCheckBox->isChecked();
  ShowControls(false);
}
void TGenConfigForm::OnLogFileCheckBoxClick() {
  logFile_ = LogFileCheckBox->isChecked();
  ShowControls(false);
}

static QString StartDir(const std::string& file) {
  const QFileInfo fi(QString::fromStdString(file));
  if (fi.exists()) return fi.absoluteFilePath();
  if (fi.absoluteDir().exists()) return fi.absolutePath();
  return QString::fromStdString(plat::HomeDir().string());
}

void TGenConfigForm::OnWarningFileSelectButnClick() {
  const QString f = dlg::Current().OpenFile(this, "Select Warning Sound File", StartDir(warningFile_),
                                            "Wave Files (*.wav *.WAV)");
  if (f.isEmpty()) return;
  warningFile_ = f.toStdString();
  ShowControls(false);
  if (Mainfrm) Mainfrm->PlaySoundFile(f);
}

void TGenConfigForm::OnAlertFileSelectButnClick() {
  const QString f = dlg::Current().OpenFile(this, "Select Alert Sound File", StartDir(alertFile_),
                                            "Wave Files (*.wav *.WAV)");
  if (f.isEmpty()) return;
  alertFile_ = f.toStdString();
  ShowControls(false);
  if (Mainfrm) Mainfrm->PlaySoundFile(f);
}

void TGenConfigForm::OnLogPathBrowseBtnClick() {
  if (!CheckDirectoryExists(logPath_)) logPath_ = plat::HomeDir().string();
  if (!SelectDir) return;
  setEnabled(false);
  SelectDir->ShowSelectDirectory(
      this, "Select Diagnostic Log File Directory",
      [this](bool ok, const QString& p) { LogPathChosen(ok, p); }, nullptr, QString::fromStdString(logPath_));
}

void TGenConfigForm::LogPathChosen(bool accepted, const QString& path) {
  setEnabled(true);
  if (accepted && !path.isEmpty()) logPath_ = path.toStdString();
  ShowControls(false);
}

void TGenConfigForm::OnOKBtnClick() {
  if (!OnAutoAttemptEditExit() || !OnAutoDelayEditExit()) return;
  if (!CheckDirectoryExists(logPath_)) {
    PathError();
    return;
  }
  FtpSettingsRec& st = FtpSettings();
  st.connectAttempts = attempts_;
  st.connectDelay = delay_;
  st.playWarning = playWarning_;
  st.warningFile = warningFile_;
  st.playAlert = playAlert_;
  st.alertFile = alertFile_;
  st.logFile = logFile_;
  st.logPath = logPath_;
  if (Mainfrm) {
    if (logFile_) {
      if (logPath_ != oldLogPath_) Mainfrm->CloseLogFile(true);
      Mainfrm->OpenLogFile(true);
    } else {
      Mainfrm->CloseLogFile(false);
    }
  }
  close();
}

void TGenConfigForm::OnCancelBtnClick() { close(); }
