#include "receiver/ui/Rcvriwin.h"

#include <QApplication>
#include <QCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <cstring>

#include "common/ui/Winutil.h"
#include "common/ui/Hostsvc.h"
#include "link/Linkctl.h"
#include "manager/Mgrutil.h"
#include "manager/Settings.h"
#include "receiver/Stattime.h"

namespace {

// A check mark or a cross, drawn rather than loaded.
QPixmap Mark(bool check) {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(check ? QColor(0, 140, 0) : QColor(200, 0, 0), 2.5));
  if (check) {
    g.drawLine(3, 8, 7, 12);
    g.drawLine(7, 12, 13, 3);
  } else {
    g.drawLine(3, 3, 13, 13);
    g.drawLine(13, 3, 3, 13);
  }
  return p;
}

std::string Text(const char* p, std::size_t n) { return std::string(p, strnlen(p, n)); }

}  // namespace

rcvrinfo::TickCounters& RcvrInfoTickCounters() {
  static rcvrinfo::TickCounters counters;
  return counters;
}

// ---- Options pop-up ----

TRcvrOptStatWn::TRcvrOptStatWn() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint) {
  setObjectName("TRcvrOptStatWn");
  setWindowTitle("Receiver Options");
  auto* v = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel("Receiver Options:", this));
  OptionsPanel = new QLabel(this);
  OptionsPanel->setObjectName("OptionsPanel");
  OptionsPanel->setToolTip("Receiver Options Set");
  OptionsPanel->setFrameShape(QFrame::Panel);
  head->addWidget(OptionsPanel, 1);
  v->addLayout(head);
  auto* grid = new QGridLayout;
  for (int i = 0; i < rcvrinfo::kOptionRows; ++i) {
    images_[i] = new QLabel(this);
    images_[i]->setObjectName(rcvrinfo::kOptions[i].image);
    images_[i]->setPixmap(Mark(false));
    grid->addWidget(images_[i], i, 0);
    grid->addWidget(new QLabel(rcvrinfo::kOptions[i].caption, this), i, 1);
  }
  v->addLayout(grid);
  auto* obs = new QHBoxLayout;
  NumObsTypesLabel = new QLabel(this);
  NumObsTypesLabel->setObjectName("NumObsTypesLabel");
  obs->addWidget(NumObsTypesLabel);
  obs->addWidget(new QLabel("Observable Suite", this), 1);
  v->addLayout(obs);
  ShowItTimer = new QTimer(this);
  ShowItTimer->setInterval(25000);
  connect(ShowItTimer, &QTimer::timeout, this, &TRcvrOptStatWn::OnShowItTimerTick);
}

void TRcvrOptStatWn::ShowOptions(int x, int y, const std::string& code) {
  if (x < 0 || y < 0) {
    const QPoint c = QCursor::pos();
    x = c.x();
    y = c.y();
  }
  adjustSize();
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->geometry();
    if (y + height() > r.height()) y -= y + height() - r.height();
    if (x + width() > r.width()) x -= x + width() - r.width();
  }
  top_ = y;
  left_ = x;
  OptionsPanel->setText(QString::fromStdString(code));
  for (int i = 0; i < rcvrinfo::kOptionRows; ++i) {
    checked_[i] = rcvrinfo::HasOption(code, rcvrinfo::kOptions[i].letter);
    images_[i]->setPixmap(Mark(checked_[i]));
  }
  NumObsTypesLabel->setText(QString::number(rcvrinfo::ObservableSuiteCount(code)));
  show();
}

bool TRcvrOptStatWn::Checked(char letter) const {
  for (int i = 0; i < rcvrinfo::kOptionRows; ++i)
    if (rcvrinfo::kOptions[i].letter == letter) return checked_[i];
  return false;
}

void TRcvrOptStatWn::OnFormShow() {
  ShowItTimer->start();
  if (top_ > 0 && left_ > 0) winutil::MoveFrameTo(this, QPoint(left_, top_));
}
void TRcvrOptStatWn::OnFormClose() { ShowItTimer->stop(); }
void TRcvrOptStatWn::OnShowItTimerTick() {
  ShowItTimer->stop();
  hide();
}
void TRcvrOptStatWn::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (opening_.Opens(e)) OnFormShow();
}
void TRcvrOptStatWn::hideEvent(QHideEvent* e) {
  if (!e->spontaneous()) OnFormClose();
  QWidget::hideEvent(e);
  opening_.Hidden(e);
}

// ---- Information window ----

TRcvrInfoWin::TRcvrInfoWin(TRcvrOptStatWn* options)
    : TStatusWinBase("TRcvrInfoWin", "Receiver Information", 338, 462, GetRcvrInfoWinPlacement,
                     SetRcvrInfoWinPlacement),
      options_(options) {
  setWindowFlag(Qt::Tool);
  auto* panel = new QWidget(this);
  panel->setObjectName("InfoPanel");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 4, 4, 4);
  v->addWidget(panel);
  auto* f = new QFormLayout(panel);
  auto field = [&](const char* label, const char* labelName, const char* name, const char* hint) {
    auto* e = new QLineEdit(panel);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setToolTip(hint);
    auto* l = new QLabel(label, panel);
    l->setObjectName(labelName);
    f->addRow(l, e);
    e->installEventFilter(this);
    l->installEventFilter(this);
    return e;
  };
  RecvrTypeEdit = field("Receiver Type:", "RcvrTypeLabel", "RecvrTypeEdit", "Type of GPS Receiver");
  RecvrSNEdit = field("Serial Number:", "SerNumLabel", "RecvrSNEdit", "Receiver Serial Number");
  NavSwEdit = field("Nav Version:", "NavSWLabel", "NavSwEdit", "Receiver navigation software version");
  ChanSwEdit = field("Channel Version:", "ChanSWLabel", "ChanSwEdit", "Receiver channel software version");
  RcvrConfigEdit = field("Configuration:", "ConfigLabel", "RcvrConfigEdit", "Receiver Configuration (Coded)");
  OptionsEdit = field("Options:", "OptionsLabel", "OptionsEdit",
                      "Installed receiver options (Coded -- see receiver manual)");
  TrackingModeEdit = field("Tracking Mode:", "TrackingModeLabel", "TrackingModeEdit", "");
  trackingLabel_ = f->labelForField(TrackingModeEdit);
  f->setRowVisible(TrackingModeEdit, false);
  NumFilesEdit = field("Number of Files:", "FilesLabel", "NumFilesEdit",
                       "Number of files currently stored by receiver.");
  FreeMemEdit = field("Free Memory:", "FreeMemLabel", "FreeMemEdit", "Receiver available memory");
  PortEdit = field("Receiver Port:", "PortLabel", "PortEdit",
                   "The receiver port over which we are communicating");
  CommSpeedEdit = field("Port Speed:", "CommSpeedLabel", "CommSpeedEdit",
                        "(BAUD) Receiver communication port speed");
  SaveModeEdit = field("Settings Save Mode:", "SaveModeLabel", "SaveModeEdit",
                       "Save mode of receiver settings");
  RingModeEdit = field("Ring File Mode:", "RingModeLabel", "RingModeEdit",
                       "Receiver File Storage Ring Mode (On or Off)");
  IntExtClockEdit = field("Clock Used:", "IntExtClockLabel", "IntExtClockEdit",
                          "Clock in Use (Internal, External, or Automatic switching between the two)");
  ExtFreqEdit = field("External Clock Freq:", "ExtClkFreqLabel", "ExtFreqEdit",
                      "(Mhz.) External Clock Frequency");
  IntClkSteerEdit = field("Internal Clock Steering:", "IntClkSteerLabel", "IntClkSteerEdit",
                          "Internal clock steering enabled/disabled.");
  setMouseTracking(true);
  panel->setMouseTracking(true);
  panel->installEventFilter(this);
  connect(DataRequestTimer, &QTimer::timeout, this, &TRcvrInfoWin::OnDataRequestTimerTick);
}

void TRcvrInfoWin::OnFormShow() {
  extReceived_ = utsReceived_ = false;
  clockOptions_ = true;
  SetDataEnabled(true);
  DataRequestTimer->setInterval(200);
  DataRequestTimer->start();
  SaveModeEdit->setText("Unkwn");
  RingModeEdit->setText("Unkwn");
  OnDataRequestTimerTick();
}

void TRcvrInfoWin::SetDataEnabled(bool on) {
  TStatusWinBase::SetDataEnabled(on);
  if (on && !clockOptions_) SetClockFieldsEnabled(false);
}

void TRcvrInfoWin::SetClockFieldsEnabled(bool on) {
  for (QLineEdit* e : {IntExtClockEdit, ExtFreqEdit, IntClkSteerEdit}) e->setEnabled(on);
}

void TRcvrInfoWin::OnDataRequestTimerTick() {
  if (ticking_) return;
  ticking_ = true;
  struct Reset {
    bool& f;
    ~Reset() { f = false; }
  } reset{ticking_};
  DataRequestTimer->setInterval(stattime::InfoPollIntervalMs(TurnTimeMs()));
  if (!PollingAllowed()) return;
  RcvrRequestTable* table = Requests();
  if (!Parser() || !table) return;
  auto reg = [&](RcvrMsgId id, void (TRcvrInfoWin::*h)(RcvrMsgId, int)) {
    RequestRcvrData(*table, this, id, [this, h](RcvrMsgId i, int ok) { (this->*h)(i, ok); }, 1, 4);
  };
  reg(kMsgGis, &TRcvrInfoWin::HandleGisReply);
  rcvrinfo::TickPlan plan = rcvrinfo::NextTick(RcvrInfoTickCounters(), Sender() != nullptr, clockOptions_);
  if (plan.fls && Sender()) Sender()->QueryFls(0);
  if (plan.frm) reg(kMsgFrm, &TRcvrInfoWin::HandleFrmReply);
  if (plan.sav) reg(kMsgSav, &TRcvrInfoWin::HandleSavReply);
  if (plan.uts) reg(kMsgUts, &TRcvrInfoWin::HandleUtsReply);
  if (plan.ext) reg(kMsgExt, &TRcvrInfoWin::HandleExtReply);
}

void TRcvrInfoWin::HandleGisReply(RcvrMsgId id, int ok) {
  if (!ok || id != kMsgGis || !Requests() || !Parser()) return;
  CopyRcvrReply(*Requests(), id, gis_);
  RefreshRcvrType();
  ShowGisData();
}

void TRcvrInfoWin::ShowGisData() {
  gisReceived_ = true;
  if (std::memcmp(&gis_, &prevGis_, sizeof gis_) == 0 || !Link()) return;
  busy_ = true;
  RecvrTypeEdit->setText(QString::fromStdString(GetRcvrModelName(Link()->MainRcvrType())));
  RecvrSNEdit->setText(QString::fromStdString(Text(gis_.text45, sizeof gis_.text45)));
  NavSwEdit->setText(QString::fromStdString(Text(gis_.text42, sizeof gis_.text42)));
  ChanSwEdit->setText(QString::fromStdString(Text(gis_.text43, sizeof gis_.text43)));
  RcvrConfigEdit->setText("N/A");
  const std::string code = Text(gis_.text44, sizeof gis_.text44);
  OptionsEdit->setText(QString::fromStdString(code));
  NumFilesEdit->setText("UNKN");
  FlsReplyRec fls{};
  if (Parser()->CopyRecord(kMsgFls, fls) != -1) NumFilesEdit->setText(QString::number(fls.value3));
  FreeMemEdit->setText(QString::fromStdString(rcvrinfo::FreeMemoryText(gis_.value24, gis_.value25)));
  if (Parser()->GetPortBaud() != -1 && Parser()->GetPortLetter() != -1) {
    PortEdit->setText(QString(QChar(Parser()->GetPortLetter())));
    CommSpeedEdit->setText(QString::number(Parser()->GetPortBaud()));
  } else {
    PortEdit->setText(" ");
    CommSpeedEdit->setText("UNKN");
  }
  TrackingModeEdit->setText("UNKNOWN");
  if (rcvrinfo::HasOption(code, 'X')) {
    clockOptions_ = true;
    SetClockFieldsEnabled(true);
  } else {
    clockOptions_ = false;
    for (QLineEdit* e : {IntExtClockEdit, ExtFreqEdit, IntClkSteerEdit}) e->setText("N/A");
    SetClockFieldsEnabled(false);
    if (Requests()) CancelRequest(*Requests(), this, kMsgExt);
  }
  prevGis_ = gis_;
  busy_ = false;
}

void TRcvrInfoWin::HandleFrmReply(RcvrMsgId id, int ok) {
  if (!ok || id != kMsgFrm || !Requests() || !Parser()) return;
  CopyRcvrReply(*Requests(), id, frm_);
  RingModeEdit->setText(QString::fromStdString(rcvrinfo::YesNoModeText(frm_.value)));
}

void TRcvrInfoWin::HandleSavReply(RcvrMsgId id, int ok) {
  if (!ok || id != kMsgSav || !Requests() || !Parser()) return;
  CopyRcvrReply(*Requests(), id, sav_);
  SaveModeEdit->setText(QString::fromStdString(rcvrinfo::YesNoModeText(sav_.value)));
}

void TRcvrInfoWin::HandleExtReply(RcvrMsgId id, int ok) {
  if (!ok || id != kMsgExt || !Requests() || !Parser()) return;
  CopyRcvrReply(*Requests(), id, ext_);
  extReceived_ = true;
  if (extReceived_ && utsReceived_) ShowClockState();
}

void TRcvrInfoWin::HandleUtsReply(RcvrMsgId id, int ok) {
  if (!ok || id != kMsgUts || !Requests() || !Parser()) return;
  CopyRcvrReply(*Requests(), id, uts_);
  utsReceived_ = true;
  if (extReceived_ && utsReceived_) ShowClockState();
}

void TRcvrInfoWin::ShowClockState() {
  rcvrinfo::ClockText t = rcvrinfo::ClockStateText(clockOptions_, ext_, uts_.value);
  IntExtClockEdit->setText(QString::fromStdString(t.used));
  ExtFreqEdit->setText(QString::fromStdString(t.frequency));
  IntClkSteerEdit->setText(QString::fromStdString(t.steering));
}

void TRcvrInfoWin::OnFormMouseMove(const QPoint& p) {
  if (p == lastMouse_) return;
  lastMouse_ = p;
  host::Current().ResetIdleTimer();
  if (options_ && options_->isVisible()) options_->hide();
  armed_ = true;
}

void TRcvrInfoWin::OnOptionsEditMouseMove() {
  if (!gisReceived_ || !armed_ || !options_) return;
  options_->ShowOptions(-1, -1, Text(gis_.text44, sizeof gis_.text44));
  armed_ = false;
}

bool TRcvrInfoWin::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter) {
    if (o == OptionsEdit)
      OnOptionsEditMouseMove();
    else
      OnFormMouseMove(QCursor::pos());
  }
  return TStatusWinBase::eventFilter(o, e);
}
