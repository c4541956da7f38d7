#include "transfer/ui/Zmdmcfgw.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui/Dialogs.h"
#include "common/ui/Winutil.h"

TZMdmCnfgWin* ZMdmCnfgWin = nullptr;

namespace {
QLabel* Label(const char* name, const char* text, QWidget* parent) {
  auto* l = new QLabel(QString::fromLatin1(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}
}  // namespace

TZMdmCnfgWin::TZMdmCnfgWin(QWidget* parent) : TMenuHoldDialog(parent) {
  setObjectName("ZMdmCnfgWin");
  setWindowTitle("ZModem Protocol Congifuration Window");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ProtocolGrpBox = new QGroupBox("ZModem Protocol File Transfer Parameters ", this);
  ProtocolGrpBox->setObjectName("ProtocolGrpBox");
  DnldLabel = Label("DnldLabel", "Download", ProtocolGrpBox);
  UpldLabel = Label("UpldLabel", "Upload", ProtocolGrpBox);
  ZmBlkSizeLabel = Label("ZmBlkSizeLabel", "Transfer Block Size:", ProtocolGrpBox);
  ProtConsecErrLabel = Label("ProtConsecErrLabel", "Synchronization Window Size:", ProtocolGrpBox);
  ZmStartTimeOutLabel = Label("ZmStartTimeOutLabel", "Protocol Start-up Timeout:", ProtocolGrpBox);
  ZmFrameTimeoutLabel = Label("ZmFrameTimeoutLabel", "Inter-Frame Timeout:", ProtocolGrpBox);
  ZmCmdTimeoutLabel = Label("ZmCmdTimeoutLabel", "Frame Command Response Timeout:", ProtocolGrpBox);
  auto edit = [this](const char* name, int maxLen, const char* hint) {
    auto* e = new QLineEdit(ProtocolGrpBox);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLen);
    e->setToolTip(QString::fromLatin1(hint));
    e->setFixedWidth(80);
    // Enter moves on, as Tab does.
    connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    return e;
  };
  ZMDnBlkSizeEdit = edit("ZMDnBlkSizeEdit", 5, "(bytes) The size of ZModem download data packet");
  ZMDnWinSizeEdit = edit("ZMDnWinSizeEdit", 8,
                         "(blocks) On Download, number of Blocks before synchronize packet exchanged");
  ZMUpBlkSizeEdit = edit("ZMUpBlkSizeEdit", 5, "(bytes) The size of ZModem upload data packet");
  ZMUpWinSizeEdit = edit("ZMUpWinSizeEdit", 8,
                         "(blocks) On Upload, number of Blocks before synchronize packet exchanged");
  ZmStartTimeOutEdit = edit("ZmStartTimeOutEdit", 6, "(seconds) The maximum wait time for a ZModem transfer to start.");
  ZmFrameTimeoutEdit = edit("ZmFrameTimeoutEdit", 6, "(seconds) The maximum wait time between ZModem frames.");
  ZmCmdTimeoutEdit = edit("ZmCmdTimeoutEdit", 6,
                          "(seconds) The maximum wait time for receiver to respond to a protocol command.");
  edits_ = {ZMDnBlkSizeEdit, ZMDnWinSizeEdit, ZMUpBlkSizeEdit, ZMUpWinSizeEdit,
            ZmStartTimeOutEdit, ZmFrameTimeoutEdit, ZmCmdTimeoutEdit};
  ZmUpRecovCheckBox = new QCheckBox("Automatic recovery mode enabled on firmware uploads", ProtocolGrpBox);
  ZmUpRecovCheckBox->setObjectName("ZmUpRecovCheckBox");
  ZmUpRecovCheckBox->setToolTip(
      "(see Manual for Details) Selecting causes program to use ZModem file upload append mode");
  connect(ZmUpRecovCheckBox, &QCheckBox::clicked, this, [this] { OnZmUpRecovCheckBoxClick(); });

  auto* g = new QGridLayout(ProtocolGrpBox);
  g->addWidget(DnldLabel, 0, 1, Qt::AlignHCenter);
  g->addWidget(UpldLabel, 0, 2, Qt::AlignHCenter);
  g->addWidget(ZmBlkSizeLabel, 1, 0);
  g->addWidget(ZMDnBlkSizeEdit, 1, 1);
  g->addWidget(ZMUpBlkSizeEdit, 1, 2);
  g->addWidget(ProtConsecErrLabel, 2, 0);
  g->addWidget(ZMDnWinSizeEdit, 2, 1);
  g->addWidget(ZMUpWinSizeEdit, 2, 2);
  g->addWidget(ZmStartTimeOutLabel, 3, 0);
  g->addWidget(ZmStartTimeOutEdit, 3, 1);
  g->addWidget(ZmFrameTimeoutLabel, 4, 0);
  g->addWidget(ZmFrameTimeoutEdit, 4, 1);
  g->addWidget(ZmCmdTimeoutLabel, 5, 0);
  g->addWidget(ZmCmdTimeoutEdit, 5, 1);
  g->addWidget(ZmUpRecovCheckBox, 6, 0, 1, 3);

  OKBtn = new QPushButton(QIcon::fromTheme("dialog-ok"), "OK", this);
  OKBtn->setObjectName("OKBtn");
  CancelBtn = new QPushButton(QIcon::fromTheme("dialog-cancel"), "Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  OKBtn->setAutoDefault(false);
  CancelBtn->setAutoDefault(false);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  LogoImage = Label("LogoImage", "Tolvamir", this);
  LogoImage->setStyleSheet("font-weight: bold; color: #000080;");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(LogoImage);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* v = new QVBoxLayout(this);
  v->addWidget(ProtocolGrpBox);
  v->addLayout(buttons);

  for (int i = 0; i + 1 < zmcfg::kFieldCount; ++i) setTabOrder(edits_[i], edits_[i + 1]);
  setTabOrder(edits_[zmcfg::kFieldCount - 1], ZmUpRecovCheckBox);
  setTabOrder(ZmUpRecovCheckBox, OKBtn);
  setTabOrder(OKBtn, CancelBtn);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  connect(qApp, &QApplication::focusChanged, this, &TZMdmCnfgWin::OnFocusChanged);
}

TZMdmCnfgWin::~TZMdmCnfgWin() {
  if (ZMdmCnfgWin == this) ZMdmCnfgWin = nullptr;
  DropHold();  // its give-back uses this window's fields, gone before the base would run it
}

void TZMdmCnfgWin::Open(QWidget* caller, int mode) {
  caller_ = caller;
  mode_ = mode;
  SetOwner(caller);
  show();
  raise();
}

void TZMdmCnfgWin::OnOpening() {
  winutil::CentreOver(this, nullptr);
  OnFormShow();
}

void TZMdmCnfgWin::OnFormShow() {
  v_ = GetZmodemParms();
  if (caller_) caller_->setEnabled(false);
  HoldUntilEnd([this] {
    if (caller_) caller_->setEnabled(true);
    caller_ = nullptr;
    mode_ = kAll;
  });
  FillEdits();
}

void TZMdmCnfgWin::FillEdits() {
  const std::int32_t values[zmcfg::kFieldCount] = {v_.downloadBlockSize, v_.downloadWindow,
                                                   v_.uploadBlockSize,   v_.uploadWindow,
                                                   v_.startupTimeout,    v_.interFrameTimeout,
                                                   v_.commandTimeout};
  for (int i = 0; i < zmcfg::kFieldCount; ++i) edits_[i]->setText(QString::number(values[i]));
  ZmUpRecovCheckBox->setChecked(v_.uploadRecovery != 0);
  const bool down = mode_ != kUploadOnly, up = mode_ != kDownloadOnly;
  for (QWidget* w : {static_cast<QWidget*>(DnldLabel), static_cast<QWidget*>(ZMDnBlkSizeEdit),
                     static_cast<QWidget*>(ZMDnWinSizeEdit)})
    w->setEnabled(down);
  for (QWidget* w : {static_cast<QWidget*>(UpldLabel), static_cast<QWidget*>(ZMUpBlkSizeEdit),
                     static_cast<QWidget*>(ZMUpWinSizeEdit), static_cast<QWidget*>(ZmUpRecovCheckBox)})
    w->setEnabled(up);
}

void TZMdmCnfgWin::OnFocusChanged(QWidget* old, QWidget* now) {
  if (checking_ || !Holding() || !isVisible() || now == CancelBtn) return;
  for (int i = 0; i < zmcfg::kFieldCount; ++i)
    if (old == edits_[i]) {
      OnEditExit(static_cast<zmcfg::Field>(i));
      return;
    }
}

bool TZMdmCnfgWin::OnEditExit(zmcfg::Field f) {
  checking_ = true;
  QLineEdit* e = edits_[f];
  zmcfg::CheckResult r = zmcfg::CheckField(f, e->text().toStdString(), v_);
  bool ok = r.ok;
  if (!ok) {
    dlg::Message(this, QString::fromStdString(r.message), zmcfg::kEntryErrorTitle, dlg::Icon::Error);
    e->setFocus();
  } else {
    e->setText(QString::fromStdString(r.text));
    if (f == zmcfg::kFrameTimeout || f == zmcfg::kCmdTimeout) {
      std::string order = zmcfg::TimeoutOrderMessage(v_);
      if (!order.empty()) {
        dlg::Message(this, QString::fromStdString(order), zmcfg::kEntryErrorTitle, dlg::Icon::Error);
        ZmFrameTimeoutEdit->setFocus();
        ok = false;
      }
    }
  }
  checking_ = false;
  return ok;
}

void TZMdmCnfgWin::OnZmUpRecovCheckBoxClick() { v_.uploadRecovery = ZmUpRecovCheckBox->isChecked() ? 1 : 0; }

void TZMdmCnfgWin::OnOKBtnClick() {
  // The edit that had the focus is checked first, as leaving it for OK would.
  for (int i = 0; i < zmcfg::kFieldCount; ++i)
    if (edits_[i]->hasFocus() && !OnEditExit(static_cast<zmcfg::Field>(i))) return;
  SetZmodemParms(v_);
  close();
}

void TZMdmCnfgWin::OnCancelBtnClick() { close(); }

