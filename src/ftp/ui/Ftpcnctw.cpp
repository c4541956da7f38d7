#include "ftp/ui/Ftpcnctw.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Winutil.h"
#include "common/ui/Promtwin.h"
#include "ftp/ui/Mainfrm.h"
#include "platform/Numbers.h"

TFtpConnectForm::TFtpConnectForm(QWidget* parent) : TMenuHoldDialog(parent) {
  setObjectName("FtpConnectForm");
  setWindowTitle("FTP Site Selection/Connection");
  auto* v = new QVBoxLayout(this);
  auto* g1 = new QGroupBox(" Host Site Selection ", this);
  auto* h1 = new QHBoxLayout(g1);
  HostSiteComboBox = new QComboBox(g1);
  HostSiteComboBox->setToolTip("Select the FTP Host Site Name");
  HostSiteComboBox->setMinimumWidth(260);
  SiteRenameButton = new QPushButton("Rename Site", g1);
  DeleteSiteButton = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), "Delete Site", g1);
  AddSiteButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), "Add Site", g1);
  h1->addWidget(HostSiteComboBox, 1);
  h1->addWidget(SiteRenameButton);
  h1->addWidget(DeleteSiteButton);
  h1->addWidget(AddSiteButton);
  v->addWidget(g1);
  auto* g2 = new QGroupBox(" FTP Host Site Configuration ", this);
  auto* grid = new QGridLayout(g2);
  auto edit = [&](int row, const char* label, int max, const char* hint) {
    auto* e = new QLineEdit(g2);
    e->setMaxLength(max);
    if (hint) e->setToolTip(hint);
    auto* l = new QLabel(label, g2);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    e->installEventFilter(this);
    return std::make_pair(e, l);
  };
  HostAddrEdit = edit(0, "Host Address:", 64, "Host FTP Server Address (URL or TCP/IP)").first;
  PortEdit = edit(1, "Port:", 5, "FTP Port (Normally 21)").first;
  UserIdEdit = edit(2, "User ID:", 64, nullptr).first;
  PasswrdEdit = edit(3, "Password:", 64, nullptr).first;
  PasswrdEdit->setEchoMode(QLineEdit::Password);
  TimeOutEdit = edit(4, "Time-Out:", 8,
                     "(seconds) The max. time from command to response before timeout occurs (normal = 45 seconds)")
                    .first;
  UseProxyCheckBox = new QCheckBox("Use Proxy Server", g2);
  grid->addWidget(UseProxyCheckBox, 5, 1);
  auto pe = edit(6, "Proxy Server:", 64, nullptr);
  ProxyServerEdit = pe.first;
  ProxyServerLabel = pe.second;
  auto pp = edit(7, "Proxy Port:", 5, nullptr);
  ProxyPortEdit = pp.first;
  ProxyPortLabel = pp.second;
  ASCIIModeCheckBox = new QCheckBox("ASCII Transfer mode", g2);
  ASCIIModeCheckBox->setToolTip("Select for ASCII file transfers (deselect for binary)");
  grid->addWidget(ASCIIModeCheckBox, 8, 1);
  v->addWidget(g2);
  auto* row = new QHBoxLayout;
  ConnectBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "Connect", this);
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  row->addStretch();
  row->addWidget(ConnectBtn);
  row->addWidget(CancelBtn);
  v->addLayout(row);

  connect(ConnectBtn, &QPushButton::clicked, this, [this] { OnConnectBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  connect(HostSiteComboBox, &QComboBox::currentIndexChanged, this, [this] { OnHostSiteComboBoxChange(); });
  connect(SiteRenameButton, &QPushButton::clicked, this, [this] { OnSiteRenameButtonClick(); });
  connect(DeleteSiteButton, &QPushButton::clicked, this, [this] { OnDeleteSiteButtonClick(); });
  connect(AddSiteButton, &QPushButton::clicked, this, [this] { OnAddSiteButtonClick(); });
  connect(UseProxyCheckBox, &QCheckBox::toggled, this, [this] { OnUseProxyCheckBoxClick(); });
  connect(ASCIIModeCheckBox, &QCheckBox::toggled, this, [this] { OnASCIIModeCheckBoxClick(); });
}

bool TFtpConnectForm::eventFilter(QObject* o, QEvent* e) {
  auto* ed = qobject_cast<QLineEdit*>(o);
  if (ed && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
      focusNextChild();
      return true;
    }
  }
  if (ed && e->type() == QEvent::FocusOut && !updating_ && !CancelBtn->hasFocus()) {
    if (ed == HostAddrEdit) OnHostAddrEditExit();
    else if (ed == PortEdit) OnPortEditExit();
    else if (ed == UserIdEdit) OnUserIdEditExit();
    else if (ed == PasswrdEdit) OnPasswrdEditExit();
    else if (ed == TimeOutEdit) OnTimeOutEditExit();
    else if (ed == ProxyServerEdit) OnProxyServerEditExit();
    else if (ed == ProxyPortEdit) OnProxyPortEditExit();
  }
  return TMenuHoldDialog::eventFilter(o, e);
}

void TFtpConnectForm::OnOpening() {
  OnFormShow();
}

void TFtpConnectForm::OnFormShow() {
  selected_ = -1;
  updating_ = false;
  HoldHostMenus();
  if (QWidget* m = host::Current().MainWindow())
    winutil::MoveFrameTo(this, m->geometry().topLeft() + QPoint(20, 100));
  else
    winutil::MoveFrameTo(this, QPoint(20, 20));
  ConnectBtn->setText(connectMode_ ? "Connect" : "OK");
  ConnectBtn->setToolTip(connectMode_ ? "Press to connect to selected site" : "Press to accept changes");
  const FtpSettingsRec& st = FtpSettings();
  work_.assign(kMaxFtpSites, DefaultSiteRec());
  for (int i = 0; i < st.siteCount; ++i) work_[static_cast<std::size_t>(i)] = st.sites[static_cast<std::size_t>(i)];
  count_ = st.siteCount;
  selected_ = 0;
  if (Mainfrm)
    for (int i = 0; i < count_; ++i)
      if (work_[static_cast<std::size_t>(i)].name == Mainfrm->CurrentSite().name) selected_ = i;
  if (count_ == 0) {
    count_ = 1;
    work_[0] = PlaceholderSiteRec();
  }
  RebuildSiteList(true);
  ShowFields();
}

FtpSiteRec* TFtpConnectForm::Sel() {
  if (selected_ < 0 || selected_ >= count_) return nullptr;
  return &work_[static_cast<std::size_t>(selected_)];
}

void TFtpConnectForm::ShowFields() {
  const FtpSiteRec* s = Sel();
  if (!s) return;
  updating_ = true;
  HostAddrEdit->setText(QString::fromStdString(s->hostAddr));
  PortEdit->setText(QString::number(s->port));
  UserIdEdit->setText(QString::fromStdString(s->userId));
  PasswrdEdit->setText(QString::fromStdString(DecodeSitePassword(s->password)));
  TimeOutEdit->setText(QString::number(s->timeoutMs / 1000));
  UseProxyCheckBox->setChecked(s->useProxy != 0);
  ProxyServerEdit->setText(QString::fromStdString(s->proxyAddr));
  ProxyPortEdit->setText(QString::number(s->proxyPort));
  for (QWidget* w : std::initializer_list<QWidget*>{ProxyServerEdit, ProxyPortEdit, ProxyServerLabel, ProxyPortLabel})
    w->setEnabled(s->useProxy != 0);
  ASCIIModeCheckBox->setChecked(s->asciiMode != 0);
  updating_ = false;
}

void TFtpConnectForm::RebuildSiteList(bool select) {
  updating_ = true;
  std::string name;
  const bool have = Sel() != nullptr;
  if (have) name = Sel()->name;
  std::stable_sort(work_.begin(), work_.begin() + count_, [](const FtpSiteRec& a, const FtpSiteRec& b) {
    if (a.name.empty() != b.name.empty()) return !a.name.empty();
    return a.name < b.name;
  });
  HostSiteComboBox->clear();
  for (int i = 0; i < count_; ++i) HostSiteComboBox->addItem(QString::fromStdString(work_[static_cast<std::size_t>(i)].name));
  AddSiteButton->setEnabled(count_ < kMaxFtpSites);
  DeleteSiteButton->setEnabled(count_ > 1);
  updating_ = false;
  if (select && have) SelectSiteByName(name);
}

void TFtpConnectForm::SelectSiteByName(const std::string& name) {
  for (int i = 0; i < count_; ++i)
    if (work_[static_cast<std::size_t>(i)].name == name) {
      selected_ = i;
      updating_ = true;
      HostSiteComboBox->setCurrentIndex(i);
      updating_ = false;
      ShowFields();
      return;
    }
}

void TFtpConnectForm::OnHostSiteComboBoxChange() {
  if (updating_) return;
  selected_ = HostSiteComboBox->currentIndex();
  ShowFields();
}

void TFtpConnectForm::OnSiteRenameButtonClick() {
  FtpSiteRec* s = Sel();
  if (!s || !PromptForm) return;
  PromptForm->ShowPrompt(
      this, [this](TPromptForm& p) { if (p.Result() == TPromptForm::ResultOk) RenameSite(p.Text()); }, false, 64,
      QString::fromStdString(s->name), "", "", "Enter the new name of the FTP Host:",
      QString("Rename of FTP Host Site %1").arg(QString::fromStdString(s->name)));
}

void TFtpConnectForm::RenameSite(const QString& name) {
  FtpSiteRec* s = Sel();
  if (!s) return;
  s->name = name.toStdString().substr(0, kSiteTextMax);
  RebuildSiteList(true);
}

void TFtpConnectForm::OnAddSiteButtonClick() {
  if (count_ >= kMaxFtpSites) {
    AddSiteButton->setEnabled(false);
    return;
  }
  if (!PromptForm) return;
  PromptForm->ShowPrompt(
      this, [this](TPromptForm& p) { if (p.Result() == TPromptForm::ResultOk) AddSite(p.Text()); }, false, 64, "",
      "", "", "Enter the name of the new FTP Host Site:", "Adding a new FTP Host Site");
}

void TFtpConnectForm::AddSite(const QString& name) {
  if (count_ >= kMaxFtpSites) return;
  work_[static_cast<std::size_t>(count_)] = DefaultSiteRec();
  work_[static_cast<std::size_t>(count_)].name = name.toStdString().substr(0, kSiteTextMax);
  selected_ = count_;
  ++count_;
  RebuildSiteList(true);
}

void TFtpConnectForm::OnDeleteSiteButtonClick() {
  if (count_ <= 1) {
    DeleteSiteButton->setEnabled(false);
    return;
  }
  if (!Sel()) return;
  work_.erase(work_.begin() + selected_);
  work_.push_back(DefaultSiteRec());
  --count_;
  if (selected_ > 0) --selected_;
  RebuildSiteList(true);
}

bool TFtpConnectForm::OnHostAddrEditExit() {
  if (FtpSiteRec* s = Sel()) s->hostAddr = HostAddrEdit->text().toStdString();
  return true;
}
bool TFtpConnectForm::OnUserIdEditExit() {
  if (FtpSiteRec* s = Sel()) s->userId = UserIdEdit->text().toStdString();
  return true;
}
bool TFtpConnectForm::OnPasswrdEditExit() {
  if (FtpSiteRec* s = Sel()) s->password = EncodeSitePassword(PasswrdEdit->text().toStdString());
  return true;
}
bool TFtpConnectForm::OnProxyServerEditExit() {
  if (FtpSiteRec* s = Sel()) s->proxyAddr = ProxyServerEdit->text().toStdString();
  return true;
}

bool TFtpConnectForm::PortExit(QLineEdit* e, std::int32_t FtpSiteRec::*field, int min, const char* text) {
  FtpSiteRec* s = Sel();
  if (!s) return true;
  const auto v = plat::ParseInteger(e->text().toStdString());
  if (!v || *v < min || *v > 65535) {
    dlg::Message(this, text, "ERROR: Illegal Data Entry", dlg::Icon::Error);
    e->setFocus();
    return false;
  }
  s->*field = static_cast<std::int32_t>(*v);
  e->setText(QString::number(*v));
  return true;
}

bool TFtpConnectForm::OnPortEditExit() {
  return PortExit(PortEdit, &FtpSiteRec::port, 1, "Illegal value for FTP Server Port.");
}
bool TFtpConnectForm::OnProxyPortEditExit() {
  return PortExit(ProxyPortEdit, &FtpSiteRec::proxyPort, 0, "Illegal value for Proxy Server Port.");
}

bool TFtpConnectForm::OnTimeOutEditExit() {
  FtpSiteRec* s = Sel();
  if (!s) return true;
  const auto v = plat::ParseInteger(TimeOutEdit->text().toStdString());
  if (!v || *v < 2 || *v > 2000000) {
    dlg::Message(this, "Illegal value for FTP Command Timeout.", "ERROR: Illegal Data Entry", dlg::Icon::Error);
    TimeOutEdit->setFocus();
    return false;
  }
  s->timeoutMs = static_cast<std::int32_t>(*v * 1000);
  return true;
}

void TFtpConnectForm::OnUseProxyCheckBoxClick() {
  if (updating_) return;
  if (FtpSiteRec* s = Sel()) s->useProxy = UseProxyCheckBox->isChecked() ? 1 : 0;
  for (QWidget* w : std::initializer_list<QWidget*>{ProxyServerEdit, ProxyPortEdit, ProxyServerLabel, ProxyPortLabel})
    w->setEnabled(UseProxyCheckBox->isChecked());
}

void TFtpConnectForm::OnASCIIModeCheckBoxClick() {
  if (updating_) return;
  if (FtpSiteRec* s = Sel()) s->asciiMode = ASCIIModeCheckBox->isChecked() ? 1 : 0;
}

void TFtpConnectForm::OnConnectBtnClick() {
  // Fields not yet left are taken as they stand; a refused number keeps the dialog open.
  OnHostAddrEditExit();
  OnUserIdEditExit();
  OnPasswrdEditExit();
  OnProxyServerEditExit();
  if (!OnPortEditExit() || !OnTimeOutEditExit() || !OnProxyPortEditExit()) return;
  FtpSettingsRec& st = FtpSettings();
  for (int i = 0; i < kMaxFtpSites; ++i)
    st.sites[static_cast<std::size_t>(i)] = i < count_ ? work_[static_cast<std::size_t>(i)] : DefaultSiteRec();
  st.siteCount = count_;
  if (Mainfrm && Sel()) Mainfrm->CurrentSite() = *Sel();
  const bool connectNow = connectMode_;
  close();
  if (connectNow && Mainfrm) Mainfrm->StartConnect();
}

void TFtpConnectForm::OnCancelBtnClick() { close(); }
