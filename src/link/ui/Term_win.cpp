#include "link/ui/Term_win.h"

#include <QHideEvent>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "common/Utility.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Winutil.h"
#include "link/Linkctl.h"
#include "link/ui/Linkhost.h"
#include "manager/Settings.h"

namespace {

const char* const kCommands[] = {
    "$PKLBQ,", "$PKLBS,", "$PKLBQ,ANT", "$PKLBQ,DFO", "$PKLBQ,EPC,NET,CURRENT", "$PKLBQ,FLS,xx",
    "$PKLBQ,GIS", "$PKLBQ,PAR", "$PKLBQ,PRT", "$PKLBQ,RAW", "$PKLBQ,RID", "$PKLBQ,RTC",
    "$PKLBQ,RWO", "$PKLBQ,STA", "$PKLBQ,ZDA", "$PKLBS,ELM,x", "$PKLBS,EPC,NET,DNS,x.x.x.x,x.x.x.x",
    "$PKLBS,EPC,NET,HOSTNAME,receiver1", "$PKLBS,EPC,NET,IP,x.x.x.x,x.x.x.x,x.x.x.x,x.x.x.x",
    "$PKLBS,EPC,NET,RESTART", "$PKLBS,EPC,NET,SAVE", "$PKLBS,EPC,NET,SMTP,mail.example.org",
    "$PKLBS,DOI,xx", "$PKLBS,ELM,xx", "$PKLBS,FIL,C", "$PKLBS,FIL,D,d",
    "$PKLBS,INI,d1,d2,d3,d4,mode(0..3),modem(0,A..D)", "$PKLBS,MDM,INI", "$PKLBS,MSV,x",
    "$PKLBS,MSV,x", "$PKLBS,NME,str,x,sw", "$PKLBS,OUT,x,str", "$PKLBS,PDP,x",
    "$PKLBS,POS,ddmm.mmmmm,x,dddmm.mmmmm,y,sxxxxx.xx", "$PKLBS,RCI,xxx.xx", "$PKLBS,RST",
    "$PKLBS,RTC,BAS,x", "$PKLBS,RTC,REM,x", "$PKLBS,SAV,Y/N", "$PKLBS,SIT,xxxx",
    "$PKLBS,SPD,p(A..D),s(0..9)", "$PKLBS,USE,d,c", "$PKLBS,VDP,x"};

constexpr int kPaneFontPoints = 10;

QPlainTextEdit* MakePane(QWidget* parent, const char* name) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(name);
  m->setReadOnly(true);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  m->setUndoRedoEnabled(false);
  QFont f(winutil::FixedFontFamily(), kPaneFontPoints);
  f.setStyleHint(QFont::TypeWriter);
  m->setFont(f);
  m->setMinimumHeight(80);
  return m;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QString& hint,
                        QStyle::StandardPixmap icon) {
  auto* b = new QPushButton(parent->style()->standardIcon(icon), text, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  return b;
}

int PaneLines(const QPlainTextEdit* pane) {
  return (pane->height() - 16) / (kPaneFontPoints + 6);
}

int PaneChars(const QPlainTextEdit* pane, int margin) {
  const int cw = QFontMetrics(pane->font()).horizontalAdvance('W');
  return cw > 0 ? std::max(1, (pane->width() - margin) / cw) : 0;
}

}  // namespace

void PlaceBelowMainWindow(QWidget* w, int below) {
  QWidget* main = host::Current().MainWindow();
  if (!main) return;
  const QRect g = main->frameGeometry();
  winutil::MoveFrameTo(w, QPoint(g.left(), g.top() + below));
}

// ======================================================================================

TTerminalWin::TTerminalWin(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TerminalWin");
  setWindowTitle("Terminal Window");
  setMinimumSize(540, 300);
  resize(640, 440);
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* top = new QHBoxLayout;
  auto* cmdLabel = new QLabel("Command:", this);
  MsgComboBox = new QComboBox(this);
  MsgComboBox->setObjectName("MsgComboBox");
  MsgComboBox->setEditable(true);
  MsgComboBox->setMaxVisibleItems(32);
  MsgComboBox->setToolTip("Enter, or select, a command");
  MsgComboBox->setInsertPolicy(QComboBox::NoInsert);
  for (const char* c : kCommands) MsgComboBox->addItem(c);
  MsgComboBox->setCurrentIndex(-1);
  MsgComboBox->setContextMenuPolicy(Qt::ActionsContextMenu);
  UpcaseCmdsMenuItem = new QAction("&Upcase Commands to Receiver", MsgComboBox);
  UpcaseCmdsMenuItem->setObjectName("UpcaseCmdsMenuItem");
  UpcaseCmdsMenuItem->setToolTip("When checked, commands are sent in uppercase");
  UpcaseCmdsMenuItem->setCheckable(true);
  MsgComboBox->addAction(UpcaseCmdsMenuItem);
  MsgComboBox->lineEdit()->addAction(UpcaseCmdsMenuItem);
  MsgComboBox->lineEdit()->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(UpcaseCmdsMenuItem, &QAction::triggered, this, [this] { OnUpcaseCmdsMenuItemClick(); });
  SendBtn = MakeButton(this, "SendBtn", "Send", "Press to send the entered command",
                       QStyle::SP_ArrowRight);
  SendBtn->setDefault(true);
  SendBtn->setAutoDefault(true);
  connect(SendBtn, &QPushButton::clicked, this, [this] { OnSendBtnClick(); });
  connect(MsgComboBox->lineEdit(), &QLineEdit::returnPressed, this, [this] { OnSendBtnClick(); });
  top->addWidget(cmdLabel);
  top->addWidget(MsgComboBox, 1);
  top->addSpacing(20);
  top->addWidget(SendBtn);

  Splitter = new QSplitter(Qt::Vertical, this);
  Splitter->setObjectName("Splitter");
  Splitter->setChildrenCollapsible(false);
  TerminalOutMemo = MakePane(Splitter, "TerminalOutMemo");
  TerminalOutMemo->setToolTip("Type text to be sent to the receiver");
  TerminalOutMemo->installEventFilter(this);
  TerminalInMemo = MakePane(Splitter, "TerminalInMemo");
  Splitter->addWidget(TerminalOutMemo);
  Splitter->addWidget(TerminalInMemo);
  Splitter->setSizes({100, 220});
  connect(Splitter, &QSplitter::splitterMoved, this, [this] { LayoutPanes(); });

  auto* buttons = new QHBoxLayout;
  UploadBtn = MakeButton(this, "UploadBtn", "Upload File", "Press to select and upload a file",
                         QStyle::SP_ArrowUp);
  CaptureBtn = MakeButton(this, "CaptureBtn", "Capture ON", "Press to turn on Capture mode",
                          QStyle::SP_DialogSaveButton);
  OffCaptureBtn = MakeButton(this, "OffCaptureBtn", "Capture OFF", "Press to disable Capture mode",
                             QStyle::SP_MediaStop);
  TranslateBtn = MakeButton(this, "TranslateBtn", "Translation", "Press to edit translation table",
                            QStyle::SP_FileDialogDetailedView);
  CancelBtn = MakeButton(this, "CancelBtn", "Exit", "Press to exit the terminal window",
                         QStyle::SP_DialogCloseButton);
  for (QPushButton* b : {UploadBtn, CaptureBtn, OffCaptureBtn, TranslateBtn, CancelBtn}) b->setAutoDefault(false);
  OffCaptureBtn->hide();
  connect(UploadBtn, &QPushButton::clicked, this, [this] { OnUploadBtnClick(); });
  connect(CaptureBtn, &QPushButton::clicked, this, [this] { OnCaptureBtnClick(); });
  connect(OffCaptureBtn, &QPushButton::clicked, this, [this] { OnOffCaptureBtnClick(); });
  connect(TranslateBtn, &QPushButton::clicked, this, [this] { OnTranslateBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  buttons->addStretch(1);
  for (QPushButton* b : {UploadBtn, CaptureBtn, OffCaptureBtn, TranslateBtn, CancelBtn}) {
    buttons->addWidget(b);
    buttons->addSpacing(10);
  }
  buttons->addStretch(1);

  auto* checks = new QHBoxLayout;
  ShowASCIICheckBx = new QCheckBox("Show ASCII Only", this);
  ShowASCIICheckBx->setObjectName("ShowASCIICheckBx");
  ShowASCIICheckBx->setToolTip("Non-printable bytes shown as '.' instead of in hex");
  AutoCKSumCheckBox = new QCheckBox("Add checksum to $PKLB commands", this);
  AutoCKSumCheckBox->setObjectName("AutoCKSumCheckBox");
  AutoCKSumCheckBox->setToolTip("Automatically checksum $PKLB commands");
  connect(ShowASCIICheckBx, &QCheckBox::toggled, this, [this](bool on) { core_.SetShowAsciiOnly(on); });
  checks->addWidget(ShowASCIICheckBx);
  checks->addSpacing(20);
  checks->addWidget(AutoCKSumCheckBox);
  checks->addStretch(1);

  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(Splitter, 1);
  v->addSpacing(8);
  v->addLayout(buttons);
  v->addLayout(checks);

  DataCommTimer = new QTimer(this);
  DataCommTimer->setInterval(200);
  connect(DataCommTimer, &QTimer::timeout, this, [this] { OnDataCommTimerTick(); });
  UploadFileTimer = new QTimer(this);
  UploadFileTimer->setInterval(100);
  connect(UploadFileTimer, &QTimer::timeout, this, [this] { OnUploadFileTimerTick(); });
  CloseTimer = new QTimer(this);
  CloseTimer->setInterval(100);
  CloseTimer->setSingleShot(true);
  connect(CloseTimer, &QTimer::timeout, this, [this] { OnCloseTimerTick(); });

  const TermWinSettingsRec s = GetTermWinSettings();
  ShowASCIICheckBx->setChecked(s.showAscii != 0);
  core_.SetShowAsciiOnly(s.showAscii != 0);
  AutoCKSumCheckBox->setChecked(s.autoChecksum != 0);
  upcase_ = s.upperCaseCommands != 0;
  UpcaseCmdsMenuItem->setChecked(upcase_);
  xlate_ = new TXlateWin(this, this);
}

TTerminalWin::~TTerminalWin() {
  if (C_LinkControl* l = linkwin::Current().Link())
    if (C_SerialPort* p = l->LinkPort()) p->SetTraceEnabled(false);
}

// ---- Options ----

void TTerminalWin::SaveSettings() {
  if (!shownOnce_) return;  // a window never shown has no placement of its own
  TermWinSettingsRec s = GetTermWinSettings();
  const QRect g = geometry();
  s.placement.left = g.left();
  s.placement.top = g.top();
  s.placement.width = g.width();
  s.placement.height = g.height();
  s.outputPaneHeight = TerminalOutMemo->height();
  s.showAscii = ShowASCIICheckBx->isChecked() ? 1 : 0;
  s.autoChecksum = AutoCKSumCheckBox->isChecked() ? 1 : 0;
  s.upperCaseCommands = upcase_ ? 1 : 0;
  SetTermWinSettings(s);
}

void TTerminalWin::SetOutputPaneHeight(int pixels) {
  if (settingHeight_) return;
  settingHeight_ = true;
  // The panes share the splitter's height less its handle; sizes that add up to more are
  // scaled down, and the stored height would shrink at every start.
  const QList<int> now = Splitter->sizes();
  int total = now.size() == 2 ? now[0] + now[1] : 0;
  if (total <= 0) total = std::max(Splitter->height(), 320) - Splitter->handleWidth();
  const int out = std::max(80, pixels);
  Splitter->setSizes({out, std::max(80, total - out)});
  settingHeight_ = false;
}

void TTerminalWin::SetShowAsciiOnly(bool on) {
  if (settingAscii_) return;
  settingAscii_ = true;
  ShowASCIICheckBx->setChecked(on);
  core_.SetShowAsciiOnly(on);
  settingAscii_ = false;
}

void TTerminalWin::SetAutoChecksum(bool on) {
  if (settingChecksum_) return;
  settingChecksum_ = true;
  AutoCKSumCheckBox->setChecked(on);
  settingChecksum_ = false;
}

void TTerminalWin::SetUpcaseCommands(bool on) {
  upcase_ = on;
  UpcaseCmdsMenuItem->setChecked(on);
  TermWinSettingsRec s = GetTermWinSettings();
  s.upperCaseCommands = on ? 1 : 0;
  SetTermWinSettings(s);
}

void TTerminalWin::OnUpcaseCmdsMenuItemClick() { SetUpcaseCommands(!upcase_); }

// ---- Show, layout ----

void TTerminalWin::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (opening_.Opens(e)) OnFormShow();
}

void TTerminalWin::OnFormShow() {
  closeAllowed_ = closeInProgress_ = false;
  if (!shownOnce_) {
    const TermWinSettingsRec s = GetTermWinSettings();
    if (s.placement.IsSet()) setGeometry(s.placement.left, s.placement.top, s.placement.width, s.placement.height);
    if (layout()) layout()->activate();  // the split is taken in the stored size, not the old one
    SetOutputPaneHeight(s.outputPaneHeight);
    TermWinSettingsRec open = s;
    open.placement.flag = 1;  // open: reopened at the next start
    SetTermWinSettings(open);
  }
  shownOnce_ = true;
  LayoutPanes();
  core_.InPane().Clear();
  core_.OutPane().Clear();
  ReadTranslationModes();
  upcase_ = GetTermWinSettings().upperCaseCommands != 0;
  UpcaseCmdsMenuItem->setChecked(upcase_);
  UpdateControls();
  RefreshPanes();
  // From now on the link keeps a copy of what its readers take, for this window.
  if (C_LinkControl* l = linkwin::Current().Link())
    if (C_SerialPort* p = l->LinkPort()) p->SetTraceEnabled(true);
  DataCommTimer->start();
}

void TTerminalWin::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutPanes();
}

void TTerminalWin::LayoutPanes() {
  core_.InPane().SetCapacity(PaneLines(TerminalInMemo));
  core_.OutPane().SetCapacity(PaneLines(TerminalOutMemo));
  core_.InPane().SetWrapChars(PaneChars(TerminalInMemo, 26));
  core_.OutPane().SetWrapChars(PaneChars(TerminalOutMemo, 20));
  const int inW = TerminalInMemo->width(), outW = TerminalOutMemo->width();
  if ((lastInWidth_ >= 0 && inW < lastInWidth_) || (lastOutWidth_ >= 0 && outW < lastOutWidth_)) {
    core_.InPane().Clear();
    core_.OutPane().Clear();
  }
  lastInWidth_ = inW;
  lastOutWidth_ = outW;
  RefreshPanes();
}

void TTerminalWin::RefreshPanes() {
  if (core_.InPane().TakeChanged()) TerminalInMemo->setPlainText(QString::fromLatin1(core_.InPane().Text()));
  if (core_.OutPane().TakeChanged()) TerminalOutMemo->setPlainText(QString::fromLatin1(core_.OutPane().Text()));
}

void TTerminalWin::ReadTranslationModes() {
  core_.SetModes(GetXlatOutCr(), GetXlatOutLf(), GetXlatInCr(), GetXlatInLf());
}

void TTerminalWin::UpdateControls() {
  const bool blocked = suspended_ || (xlate_ && xlate_->isVisible());
  const bool editable = !blocked && !uploadRunning_;
  for (QWidget* w : std::initializer_list<QWidget*>{MsgComboBox, TerminalOutMemo, SendBtn, UploadBtn, CaptureBtn,
                                                    OffCaptureBtn, TranslateBtn, ShowASCIICheckBx, AutoCKSumCheckBox})
    w->setEnabled(editable);
  CancelBtn->setEnabled(!blocked);
  const bool showOff = !uploadRunning_ && core_.Capturing();
  CaptureBtn->setVisible(!showOff);
  OffCaptureBtn->setVisible(showOff);
}

// ---- Receiving ----

void TTerminalWin::OnDataCommTimerTick() {
  C_LinkControl* link = linkwin::Current().Link();
  if (!link || !link->IsPortOpen() || !link->LinkPort()) return;
  if (inTick_) return;
  C_SerialPort* port = link->LinkPort();
  if (!link->IsPacketTimerRunning()) {
    // Another owner has the link: nothing shown or sent, and what it read is not ours.
    if (!suspended_) {
      suspended_ = true;
      UpdateControls();
    }
    port->SetTraceEnabled(false);
    return;
  }
  if (suspended_) {
    suspended_ = false;
    port->TakeTrace();
    UpdateControls();
  }
  port->SetTraceEnabled(true);
  ShowReceivedData();
}

void TTerminalWin::ShowReceivedData() {
  C_LinkControl* link = linkwin::Current().Link();
  C_SerialPort* port = link ? link->LinkPort() : nullptr;
  if (!port) return;
  inTick_ = true;
  port->BytesAvailable();
  const std::vector<unsigned char> bytes = port->TakeTrace();
  // Every byte is shown and captured, however many came in this tick: the panes keep only
  // their last lines, and the memos are rewritten once per tick.
  for (unsigned char b : bytes) core_.PutReceivedByte(b, true);
  core_.FlushCapture();
  RefreshPanes();
  inTick_ = false;
}

// ---- Sending ----

void TTerminalWin::SendWire(const std::string& wire) {
  C_LinkControl* link = linkwin::Current().Link();
  if (C_SerialPort* port = link ? link->LinkPort() : nullptr)
    port->Write(wire.data(), static_cast<int>(wire.size()));
}

void TTerminalWin::OnOutputKey(unsigned char byte) {
  std::string wire;
  core_.PutSentByte(byte, wire);
  SendWire(wire);
  RefreshPanes();
  host::Current().ResetIdleTimer();
}

bool TTerminalWin::eventFilter(QObject* o, QEvent* e) {
  if (o == TerminalOutMemo) {
    if (e->type() == QEvent::FocusIn) {
      TerminalOutMemo->setStyleSheet("QPlainTextEdit { background: white; }");
    } else if (e->type() == QEvent::FocusOut) {
      TerminalOutMemo->setStyleSheet(QString());
    } else if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      QByteArray t = k->text().toLatin1();
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) t = "\r";
      if (!t.isEmpty()) OnOutputKey(static_cast<unsigned char>(t[0]));
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

void TTerminalWin::OnSendBtnClick() {
  if (!SendBtn->isEnabled()) return;
  const QByteArray text = MsgComboBox->currentText().toLatin1();
  std::string line;
  if (!C_TerminalCore::BuildCommand(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                                    upcase_, AutoCKSumCheckBox->isChecked(), line)) {
    dlg::Message(this,
                 QString("The command is longer than %1 characters and was not sent.")
                     .arg(C_TerminalCore::kMaxCommandChars),
                 "ERROR: Data Entry Error", dlg::Icon::Error);
    return;
  }
  if (upcase_) MsgComboBox->setEditText(MsgComboBox->currentText().toUpper());
  std::string wire;
  for (char c : line) core_.PutSentByte(static_cast<unsigned char>(c), wire);
  SendWire(wire);
  RefreshPanes();
}

void TTerminalWin::ShowSentBytes(const unsigned char* bytes, int count) {
  core_.ShowSentBytes(bytes, count);
  RefreshPanes();
}

// ---- Capture ----

void TTerminalWin::OnCaptureBtnClick() {
  QString dir;
  if (firstCaptureDialog_ && CheckDirectoryExists(GetOutputPath())) dir = QString::fromStdString(GetOutputPath());
  firstCaptureDialog_ = false;
  const QString name = dlg::Current().SaveFile(this, "Open Capture File", dir, "All Files (*)");
  if (name.isEmpty()) return;
  const std::string path = name.toStdString();
  if (std::filesystem::exists(path) &&
      dlg::Message(this, QString("%1\n\nOverwrite the existing file?").arg(name), "File Already Exists",
                   dlg::Icon::Question, dlg::Buttons::YesNo) != dlg::Answer::Yes)
    return;
  if (!core_.OpenCapture(path))
    dlg::Message(this, name, "ERROR: Cannot Open Capture File", dlg::Icon::Error);
  UpdateControls();
}

void TTerminalWin::OnOffCaptureBtnClick() {
  core_.CloseCapture();
  UpdateControls();
}

// ---- Upload ----

void TTerminalWin::OnUploadBtnClick() {
  QString dir;
  if (CheckDirectoryExists(GetScriptUpldPath())) dir = QString::fromStdString(GetScriptUpldPath());
  const QString name = dlg::Current().OpenFile(this, "Open Script Upload File", dir, "All Files (*)");
  if (name.isEmpty()) return;
  const std::string path = name.toStdString();
  if (!std::filesystem::exists(path)) {
    dlg::Message(this, QString("The specified upload file does not exist:\n  %1\n").arg(name),
                 "Upload File Does Not Exists", dlg::Icon::Error);
    return;
  }
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    dlg::Message(this, name, "ERROR: Cannot Open the Upload File", dlg::Icon::Error);
    return;
  }
  SetScriptUpldPath(std::filesystem::path(path).parent_path().string());
  uploadByOperator_ = true;
  StartScriptUpload(path);
}

void TTerminalWin::StartScriptUpload(const std::string& fileName) {
  uploadName_ = fileName;
  C_LinkControl* link = linkwin::Current().Link();
  upload_ = std::make_unique<C_RcvrFileUpload>(fileName, link ? link->LinkPort() : nullptr);
  upload_->SetSentBytesSink([this](const unsigned char* b, int n) { ShowSentBytes(b, n); });
  if (!uploadByOperator_) {
    show();
    repaint();
  }
  uploadRunning_ = true;
  UpdateControls();
  remainingWaitMs_ = 0;
  UploadFileTimer->start();
}

void TTerminalWin::EndUpload(bool closeWhenJob) {
  UploadFileTimer->stop();
  uploadRunning_ = false;
  UpdateControls();
  if (closeWhenJob && !uploadByOperator_) close();
}

void TTerminalWin::OnUploadFileTimerTick() {
  if (!upload_) {
    EndUpload(false);
    if (linkwin::Current().JobRunning()) linkwin::Current().ClearJobSteps();
    if (!uploadByOperator_) close();
    return;
  }
  if (remainingWaitMs_ > 0) {
    remainingWaitMs_ -= UploadFileTimer->interval();
    return;
  }
  int wait = 0;
  const UploadState st = upload_->SendNextLine(wait);
  if (st == kUploadLineSent || st == kUploadNothingToSend) {
    remainingWaitMs_ = wait - UploadFileTimer->interval();
  } else if (st == kUploadEnd) {
    upload_.reset();
    EndUpload(true);
    uploadByOperator_ = false;
  } else {
    const QString text = QString("The upload file manager reports the following error:\n   %1\n")
                             .arg(QString::fromStdString(upload_->GetErrorText()));
    EndUpload(false);
    if (uploadByOperator_) {
      dlg::Message(this, text, "Upload File Error", dlg::Icon::Error);
      uploadByOperator_ = false;
    } else {
      host::Current().ShowAlert(12, host::AlertAlert, 30000, text.toStdString());
      upload_.reset();
      if (linkwin::Current().JobRunning()) linkwin::Current().ClearJobSteps();
      close();
    }
  }
}

// ---- Translation ----

void TTerminalWin::OnTranslateBtnClick() { xlate_->show(); }

void TTerminalWin::TranslationDialogClosed() {
  ReadTranslationModes();
  UpdateControls();
}

// ---- Close ----

void TTerminalWin::OnCancelBtnClick() {
  QThread::msleep(20);
  close();
}

void TTerminalWin::closeEvent(QCloseEvent* e) {
  if (closeInProgress_) {
    e->ignore();
    return;
  }
  // The close completes outside the handler that asked for it (at exit: at once).
  if (!closeAllowed_ && !host::Current().Closing()) {
    e->ignore();
    CloseTimer->start();
    return;
  }
  AllowedClose();
  e->accept();
}

void TTerminalWin::OnCloseTimerTick() {
  closeAllowed_ = true;
  close();
}

void TTerminalWin::AllowedClose() {
  closeInProgress_ = true;
  DataCommTimer->stop();
  UploadFileTimer->stop();
  if (xlate_->isVisible()) xlate_->reject();
  TermWinSettingsRec before = GetTermWinSettings();
  SaveSettings();
  TermWinSettingsRec s = GetTermWinSettings();
  s.placement.flag = host::Current().Closing() ? before.placement.flag : 0;
  SetTermWinSettings(s);
  core_.CloseCapture();
  upload_.reset();
  uploadRunning_ = false;
  if (C_LinkControl* l = linkwin::Current().Link())
    if (C_SerialPort* p = l->LinkPort()) p->SetTraceEnabled(false);
  linkwin::Host& h = linkwin::Current();
  h.ReleaseTerminalWindow(this);
  if (h.JobRunning() && !host::Current().Closing()) {
    h.ClearJobScriptStep();
    QTimer::singleShot(0, [] { linkwin::Current().RunCommandLineJob(); });
  }
}

void TTerminalWin::mouseMoveEvent(QMouseEvent* e) {
  host::Current().ResetIdleTimer();
  QWidget::mouseMoveEvent(e);
}

// ======================================================================================
// Translation table dialog

namespace {
QComboBox* XlatCombo(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems({"Mask", "CRLF", "CR", "LF"});
  return c;
}
}  // namespace

TXlateWin::TXlateWin(TTerminalWin* terminal, QWidget* parent)
    : TMenuHoldDialog(parent, Qt::Dialog), terminal_(terminal) {
  setObjectName("XlateWin");
  setWindowTitle("Terminal Window Translation Table");
  auto* out = new QGroupBox(" Translations of Output Communication Data  ", this);
  auto* in = new QGroupBox(" Translations of Input Communication Data  ", this);
  OutCRXlatComboBox = XlatCombo(out, "OutCRXlatComboBox");
  OutLFXlatComboBox = XlatCombo(out, "OutLFXlatComboBox");
  InCRXlatComboBox = XlatCombo(in, "InCRXlatComboBox");
  InFXlatComboBox = XlatCombo(in, "InFXlatComboBox");
  auto fill = [](QGroupBox* g, QComboBox* cr, QComboBox* lf) {
    auto* l = new QGridLayout(g);
    l->addWidget(new QLabel("Carriage Return (CR):", g), 0, 0);
    l->addWidget(cr, 0, 1);
    l->addWidget(new QLabel("Line Feed (LF):", g), 1, 0);
    l->addWidget(lf, 1, 1);
  };
  fill(out, OutCRXlatComboBox, OutLFXlatComboBox);
  fill(in, InCRXlatComboBox, InFXlatComboBox);
  OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  OKBtn->setObjectName("OKBtn");
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setToolTip("Push to cancel operation");
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  auto* v = new QVBoxLayout(this);
  v->addWidget(out);
  v->addWidget(in);
  v->addLayout(b);
}

void TXlateWin::OnOpening() {
  OnFormShow();
  // The terminal's controls are off while the table shows (it reads isVisible()).
  if (terminal_) {
    terminal_->UpdateControls();
    HoldUntilEnd([t = QPointer<TTerminalWin>(terminal_)] {
      if (t) t->TranslationDialogClosed();
    });
  }
}

void TXlateWin::OnFormShow() {
  auto sel = [](QComboBox* c, int mode) { c->setCurrentIndex(mode >= 0 && mode <= 3 ? mode : -1); };
  sel(OutCRXlatComboBox, GetXlatOutCr());
  sel(OutLFXlatComboBox, GetXlatOutLf());
  sel(InCRXlatComboBox, GetXlatInCr());
  sel(InFXlatComboBox, GetXlatInLf());
  if (firstShow_) PlaceBelowMainWindow(this, 20);
  firstShow_ = false;
}

void TXlateWin::OnOKBtnClick() {
  // No selection drops the character; it is stored as Mask, which the INI file can hold.
  auto mode = [](QComboBox* c) { return std::max(0, c->currentIndex()); };
  SetXlatOutCr(mode(OutCRXlatComboBox));
  SetXlatOutLf(mode(OutLFXlatComboBox));
  SetXlatInCr(mode(InCRXlatComboBox));
  SetXlatInLf(mode(InFXlatComboBox));
  accept();
}

void TXlateWin::OnCancelBtnClick() { reject(); }

void TTerminalWin::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  opening_.Hidden(e);
}
