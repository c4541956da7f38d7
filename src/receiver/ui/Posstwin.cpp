#include "receiver/ui/Posstwin.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>
#include <cstring>

#include "common/Gnsstime.h"
#include "common/Spcpaste.h"
#include "common/Utility.h"
#include "common/ui/Dialogs.h"
#include "link/Linkctl.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "receiver/Posstat.h"
#include "receiver/Rcvrhost.h"
#include "receiver/Stattime.h"

namespace {

QLabel* Value(QWidget* parent, const char* name, const char* hint) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setToolTip(hint);
  l->setMinimumWidth(40);
  l->setFont(QFont("Courier New", 9));
  return l;
}

QLabel* Title(QWidget* parent, const char* text) { return new QLabel(text, parent); }

template <class Rec>
bool Differs(const Rec& a, const Rec& b) {
  return std::memcmp(&a, &b, sizeof a) != 0;
}

}  // namespace

TPosStatWinBase::TPosStatWinBase(const char* className, const char* caption, int w, int h,
                                 WindowPlacementRec (*get)(),
                                 void (*set)(const WindowPlacementRec&))
    : TStatusWinBase(className, caption, w, h, get, set) {
  setWindowFlag(Qt::Tool);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 4, 4, 4);
  auto* time = new QFrame(this);
  time->setObjectName("TimePanel");
  time->setFrameShape(QFrame::StyledPanel);
  auto* tl = new QVBoxLayout(time);
  GPSTimeShowLabel = Value(time, "GPSTimeShowLabel", "GPS Time");
  GMTTimeShowLabel = Value(time, "GMTTimeShowLabel", "GMT Time");
  tl->addWidget(GPSTimeShowLabel);
  tl->addWidget(GMTTimeShowLabel);
  v->addWidget(time);
  {
    // The time lines at their longest (four-digit week, six-digit seconds of week) show
    // whole at the default size.
    const QString longest = "Epoch GMT Time:  Sep 30, 2025    23:59:59.99    (Wk: 2397  Sec: 604799.99)";
    const QMargins vm = v->contentsMargins(), tm = tl->contentsMargins();
    WidenDefault(GPSTimeShowLabel->fontMetrics().horizontalAdvance(longest) + vm.left() + vm.right() + tm.left() +
                 tm.right() + 2 * time->frameWidth() + 4);
  }
  epochPanel_ = new QGroupBox(this);
  epochPanel_->setObjectName("EpochPositionPanel");
  refPanel_ = new QGroupBox(this);
  refPanel_->setObjectName("StaticEpochPositionPanel");
  v->addWidget(epochPanel_);
  v->addWidget(refPanel_);

  CompPosPopupMenu = new QMenu(this);
  CompPosPopupMenu->setObjectName("CompPosPopupMenu");
  connect(CompPosPopupMenu->addAction("&Window Size to Default"), &QAction::triggered, this,
          &TPosStatWinBase::OnDefaultWindowSizeClick);
  SpcCopyCompPosMenuItem = CompPosPopupMenu->addAction("Special Copy (Full Computed Position)");
  SpcCopyCompPosMenuItem->setToolTip("Copy the receiver computed position to the clipboard");
  connect(SpcCopyCompPosMenuItem, &QAction::triggered, this,
          &TPosStatWinBase::OnSpcCopyCompPosMenuItemClick);
  RefPosPopupMenu = new QMenu(this);
  RefPosPopupMenu->setObjectName("RefPosPopupMenu");
  connect(RefPosPopupMenu->addAction("&Window Size to Default"), &QAction::triggered, this,
          &TPosStatWinBase::OnDefaultWindowSizeClick);
  SpcCopyRefPosMenuItem =
      RefPosPopupMenu->addAction("Special Copy (Full Reference Position to Clipboard)");
  connect(SpcCopyRefPosMenuItem, &QAction::triggered, this,
          &TPosStatWinBase::OnSpcCopyRefPosMenuItemClick);
  connect(DataRequestTimer, &QTimer::timeout, this, &TPosStatWinBase::OnDataRequestTimerTick);
  DataRequestTimer->setInterval(200);
}

QWidget* TPosStatWinBase::BuildCommonRows(QWidget* panel, int row) {
  auto* g = static_cast<QGridLayout*>(panel->layout());
  auto add = [&](int r, int c, const char* title, QLabel*& label, const char* name,
                 const char* hint) {
    g->addWidget(Title(panel, title), r, c);
    label = Value(panel, name, hint);
    g->addWidget(label, r, c + 1);
  };
  add(row, 0, "Num Sats:", NumSatsShowLabel, "NumSatsShowLabel",
      "Number of satellites used in position computation");
  add(row, 2, "Count:", CountShowLabel, "CountShowLabel", "Position Continuous Counter");
  add(row + 1, 0, "PDOP:", PDOPShowLabel, "PDOPShowLabel", "Position Dilution of Precision");
  add(row + 1, 2, "HDOP:", HDOPShowLabel, "HDOPShowLabel", "Horizontal Dilution of Precision");
  add(row + 2, 0, "VDOP:", VDOPShowLabel, "VDOPShowLabel", "Vertical Dilution of Precision");
  add(row + 2, 2, "TDOP:", TDOPShowLabel, "TDOPShowLabel", "Time Dilution of Precision");
  add(row + 3, 0, "COG:", COGShowLabel, "COGShowLabel", "(degrees) Course Over Ground");
  add(row + 3, 2, "SOG:", SOGShowLabel, "SOGShowLabel", "(meters/sec) Speed Over Ground");
  add(row + 4, 0, "Site:", SiteNameShowLabel, "SiteNameShowLabel", "4-Character Sitename");
  return panel;
}

void TPosStatWinBase::contextMenuEvent(QContextMenuEvent* e) {
  const QPoint p = e->pos();
  if (epochPanel_->geometry().contains(p))
    CompPosPopupMenu->popup(e->globalPos());
  else if (refPanel_->geometry().contains(p))
    RefPosPopupMenu->popup(e->globalPos());
  else
    PopupMenu->popup(e->globalPos());
}

void TPosStatWinBase::InitDisplayState() {
  std::memset(&shownGis_, 0, sizeof shownGis_);
  std::memset(&shownPos_, 0, sizeof shownPos_);
  std::memset(&shownRtl_, 0, sizeof shownRtl_);
  anyPos_ = anyRtl_ = anyGis_ = false;
}

void TPosStatWinBase::OnFormShow() {
  InitDisplayState();
  EnableDataLabels();
  ShowNoData();
  DataRequestTimer->setInterval(100);
  DataRequestTimer->start();
}

void TPosStatWinBase::ShowNoData() {
  GPSTimeShowLabel->setText("GPS TIME UNKNOWN");
  GMTTimeShowLabel->hide();
  ShowNoPositions();
  for (QLabel* l : {NumSatsShowLabel, CountShowLabel, PDOPShowLabel, HDOPShowLabel,
                    VDOPShowLabel, TDOPShowLabel, COGShowLabel, SOGShowLabel, SiteNameShowLabel}) {
    l->setText("");
    l->setToolTipDuration(0);
  }
  SpcCopyCompPosMenuItem->setEnabled(false);
  SpcCopyRefPosMenuItem->setEnabled(false);
  for (double* v : {comp_, ref_}) v[0] = v[1] = v[2] = 0;
}

void TPosStatWinBase::OnDataRequestTimerTick() {
  if (ticking_) return;
  ticking_ = true;
  struct Reset {
    bool& f;
    ~Reset() { f = false; }
  } reset{ticking_};
  if (!PollingAllowed()) return;
  const int turn = TurnTimeMs();
  const int interval = stattime::FastPollIntervalMs(turn);
  DataRequestTimer->setInterval(interval);
  RcvrRequestTable* table = Requests();
  if (!Parser() || !table) return;
  const double limit = stattime::StalenessLimitS(interval, turn, Baud());
  const std::int64_t now = plat::MonoMs();
  auto poll = [&](RcvrMsgId id, auto& rec, auto show) {
    const std::int64_t stamp = CopyRcvrReply(*table, id, rec);
    if (stamp >= 0 && stattime::AgeS(now, stamp) < limit) {
      (this->*show)();
    } else {
      RequestRcvrData(*table, this, id, [this](RcvrMsgId i, int ok) { OnReply(i, ok); }, 1, 4, 0);
    }
  };
  poll(kMsgRtl, rtl_, &TPosStatWinBase::ShowReferencePosition);
  poll(kMsgPos, pos_, &TPosStatWinBase::ShowEpochPosition);
  poll(kMsgGis, gis_, &TPosStatWinBase::ShowSiteName);
}

void TPosStatWinBase::OnReply(RcvrMsgId id, int ok) {
  RcvrRequestTable* table = Requests();
  if (!ok || !table || !Parser()) return;
  if (id == kMsgGis) {
    CopyRcvrReply(*table, id, gis_);
  } else if (id == kMsgPos) {
    CopyRcvrReply(*table, id, pos_);
  } else if (id == kMsgRtl) {
    CopyRcvrReply(*table, id, rtl_);
  } else {
    return;
  }
  RefreshRcvrType();
  if (id == kMsgGis) ShowSiteName();
  if (id == kMsgPos) ShowEpochPosition();
  if (id == kMsgRtl) ShowReferencePosition();
}

void TPosStatWinBase::ShowEpochPosition() {
  if (anyPos_ && !Differs(pos_, shownPos_)) return;
  busy_ = true;
  ShowPositionValues(pos_);
  posstat::EpochText e = posstat::FormatEpoch(pos_);
  EpochTilleLabel->setText(QString::fromStdString(e.caption));
  if (auto* box = qobject_cast<QGroupBox*>(epochPanel_)) box->setTitle(EpochTilleLabel->text());
  NumSatsShowLabel->setText(QString::fromStdString(e.sats));
  CountShowLabel->setText(QString::fromStdString(e.count));
  PDOPShowLabel->setText(QString::fromStdString(e.pdop));
  HDOPShowLabel->setText(QString::fromStdString(e.hdop));
  VDOPShowLabel->setText(QString::fromStdString(e.vdop));
  TDOPShowLabel->setText(QString::fromStdString(e.tdop));
  COGShowLabel->setText(QString::fromStdString(e.cog));
  SOGShowLabel->setText(QString::fromStdString(e.sog));
  SpcCopyCompPosMenuItem->setEnabled(true);
  int week = 0;
  long secs = 0;
  GetGpsTimeNow(std::trunc(GetLocal2GpsSecs()), week, secs);
  const double offset = Parser() ? Parser()->GetRcvrTime() : 0.0;
  posstat::TimeText t =
      posstat::FormatEpochTime(week, static_cast<double>(secs), pos_.timeOfDay, offset);
  GPSTimeShowLabel->setText(QString::fromStdString(t.gps));
  GMTTimeShowLabel->setText(QString::fromStdString(t.gmt));
  GMTTimeShowLabel->setVisible(t.showGmt);
  shownPos_ = pos_;
  anyPos_ = true;
  busy_ = false;
}

void TPosStatWinBase::ShowReferencePosition() {
  if (anyRtl_ && !Differs(rtl_, shownRtl_)) return;
  busy_ = true;
  ShowReferenceValues(rtl_);
  shownRtl_ = rtl_;
  anyRtl_ = true;
  busy_ = false;
}

void TPosStatWinBase::ShowSiteName() {
  if (anyGis_ && !Differs(gis_, shownGis_)) return;
  SiteNameShowLabel->setText(QString::fromStdString(posstat::SiteName(gis_)));
  shownGis_ = gis_;
  anyGis_ = true;
}

void TPosStatWinBase::OnSpcCopyCompPosMenuItemClick() {
  cSpecialPaste* sp = rcvrhost::Current().SpecialPaste();
  if (!sp || !sp->CopyFullPosition(comp_[0], comp_[1], comp_[2]))
    dlg::Message(this, "Clipboard write operation failed...  Aborted\nclipboard copy task.",
                 "ERROR: Clipboard Write Error.", dlg::Icon::Error);
}

void TPosStatWinBase::OnSpcCopyRefPosMenuItemClick() {
  cSpecialPaste* sp = rcvrhost::Current().SpecialPaste();
  if (!sp || !sp->CopyFullPosition(ref_[0], ref_[1], ref_[2]))
    dlg::Message(this, "Clipboard write operation failed...  Aborted\nclipboard copy task.",
                 "ERROR: Clipboard Write Error.", dlg::Icon::Error);
}

// ---- ECEF ----

TEcefPosWin::TEcefPosWin()
    : TPosStatWinBase("TEcefPosWin", "ECEF Position and Time", 449, 267, GetEcefWinPlacement,
                      SetEcefWinPlacement) {
  auto* g = new QGridLayout(epochPanel_);
  EpochTilleLabel = Value(epochPanel_, "EpochTilleLabel", "");
  EpochTilleLabel->hide();
  static_cast<QGroupBox*>(epochPanel_)->setTitle("Epoch Point Position (WGS-84)");
  const char* names[3][2] = {{"X:", "XShowLabel"}, {"Y:", "YShowLabel"}, {"Z:", "ZShowLabel"}};
  const char* hints[3] = {"X ECEF Component (meters)", "Y ECEF Component (meters)",
                          "Z ECEF Component (meters)"};
  QLabel** comp[3] = {&XShowLabel, &YShowLabel, &ZShowLabel};
  for (int i = 0; i < 3; ++i) {
    g->addWidget(Title(epochPanel_, names[i][0]), i, 0);
    *comp[i] = Value(epochPanel_, names[i][1], hints[i]);
    g->addWidget(*comp[i], i, 1, 1, 3);
  }
  BuildCommonRows(epochPanel_, 3);
  auto* r = new QGridLayout(refPanel_);
  static_cast<QGroupBox*>(refPanel_)->setTitle("Base Station Reference Position (WGS-84)");
  const char* snames[3][2] = {{"X:", "SXShowLabel"}, {"Y:", "SYShowLabel"}, {"Z:", "SZShowLabel"}};
  QLabel** ref[3] = {&SXShowLabel, &SYShowLabel, &SZShowLabel};
  for (int i = 0; i < 3; ++i) {
    r->addWidget(Title(refPanel_, snames[i][0]), i, 0);
    *ref[i] = Value(refPanel_, snames[i][1], hints[i]);
    r->addWidget(*ref[i], i, 1);
  }
  setMinimumSize(minimumSizeHint());
}

void TEcefPosWin::ShowNoPositions() {
  for (QLabel* l : {XShowLabel, YShowLabel, ZShowLabel, SXShowLabel, SYShowLabel, SZShowLabel})
    l->setText(posstat::kNone);
}

void TEcefPosWin::ShowPositionValues(const PosReplyRec& p) {
  double lat = p.latitude, lon = p.longitude < 0 ? p.longitude + 360 : p.longitude,
         h = p.value9[0];
  GeodeticEcefConvert(1, 6378137.0, 0.00335281066474, lat, lon, h, comp_[0], comp_[1], comp_[2]);
  posstat::EcefText t = posstat::FormatEcef(comp_[0], comp_[1], comp_[2]);
  XShowLabel->setText(QString::fromStdString(t.x));
  YShowLabel->setText(QString::fromStdString(t.y));
  ZShowLabel->setText(QString::fromStdString(t.z));
}

void TEcefPosWin::ShowReferenceValues(const RtlReplyRec& r) {
  posstat::RefEcef e = posstat::FormatReferenceEcef(r);
  SXShowLabel->setText(QString::fromStdString(e.text.x));
  SYShowLabel->setText(QString::fromStdString(e.text.y));
  SZShowLabel->setText(QString::fromStdString(e.text.z));
  SpcCopyRefPosMenuItem->setEnabled(e.copyable);
  if (e.copyable) {
    ref_[0] = e.x;
    ref_[1] = e.y;
    ref_[2] = e.z;
  }
}

// ---- Geodetic ----

namespace {
TGeodPosWin::AngleRow AngleRowAt(QWidget* panel, QGridLayout* g, int row, const char* title,
                                 const char* prefix) {
  TGeodPosWin::AngleRow a;
  g->addWidget(Title(panel, title), row, 0);
  const std::string p = prefix;
  a.decimal = Value(panel, (p + "DMSShowLabel").c_str(), "Degrees");
  a.deg = Value(panel, (p + "DegShowLabel").c_str(), "Degrees");
  a.min = Value(panel, (p + "MinShowLabel").c_str(), "Minutes");
  a.sec = Value(panel, (p + "SecShowLabel").c_str(), "Seconds");
  g->addWidget(a.decimal, row, 1);
  g->addWidget(a.deg, row, 2);
  g->addWidget(a.min, row, 3);
  g->addWidget(a.sec, row, 4);
  return a;
}

void SetAngle(const TGeodPosWin::AngleRow& a, const std::string& dec, const posstat::DmsText& d) {
  a.decimal->setText(QString::fromStdString(dec));
  a.deg->setText(QString::fromStdString(d.degrees));
  a.min->setText(QString::fromStdString(d.minutes));
  a.sec->setText(QString::fromStdString(d.seconds));
}
}  // namespace

TGeodPosWin::TGeodPosWin()
    : TPosStatWinBase("TGeodPosWin", "Geodetic Position and Time", 449, 323,
                      GetGeoPosWinPlacement, SetGeoPosWinPlacement) {
  auto* g = new QGridLayout(epochPanel_);
  EpochTilleLabel = Value(epochPanel_, "PointPosLabel", "");
  EpochTilleLabel->hide();
  static_cast<QGroupBox*>(epochPanel_)->setTitle("Epoch Point Position (WGS-84)");
  Lat = AngleRowAt(epochPanel_, g, 0, "Latitude:", "Lat");
  ELon = AngleRowAt(epochPanel_, g, 1, "East Long:", "ELon");
  WLon = AngleRowAt(epochPanel_, g, 2, "West Long:", "WLon");
  g->addWidget(Title(epochPanel_, "Ellipsoidal Height:"), 3, 0);
  EHtShowLabel = Value(epochPanel_, "EHtShowLabel", "Meters");
  g->addWidget(EHtShowLabel, 3, 1);
  BuildCommonRows(epochPanel_, 4);
  auto* r = new QGridLayout(refPanel_);
  static_cast<QGroupBox*>(refPanel_)->setTitle("Fixed Position (WGS-84)");
  SLat = AngleRowAt(refPanel_, r, 0, "Latitude:", "SLat");
  SELon = AngleRowAt(refPanel_, r, 1, "East Long:", "SELon");
  SWLon = AngleRowAt(refPanel_, r, 2, "West Long:", "SWLon");
  r->addWidget(Title(refPanel_, "Ellipsoidal Height:"), 3, 0);
  SEHtShowLabel = Value(refPanel_, "SEHtShowLabel", "Meters");
  r->addWidget(SEHtShowLabel, 3, 1);
  setMinimumSize(minimumSizeHint());
}

void TGeodPosWin::ShowNoPositions() {
  for (const AngleRow& a : {Lat, ELon, WLon, SLat, SELon, SWLon}) SetAngle(a, posstat::kNone, {});
  EHtShowLabel->setText(posstat::kNone);
  SEHtShowLabel->setText(posstat::kNone);
}

void TGeodPosWin::ShowPositionValues(const PosReplyRec& p) {
  posstat::GeodText t = posstat::FormatGeodetic(p.latitude, p.longitude, p.value9[0]);
  SetAngle(Lat, t.lat, t.latDms);
  SetAngle(ELon, t.eastLon, t.eastDms);
  SetAngle(WLon, t.westLon, t.westDms);
  EHtShowLabel->setText(QString::fromStdString(t.height));
  comp_[0] = p.latitude;
  comp_[1] = p.longitude < 0 ? p.longitude + 360 : p.longitude;
  comp_[2] = p.value9[0];
}

void TGeodPosWin::ShowReferenceValues(const RtlReplyRec& r) {
  posstat::RefGeod g = posstat::FormatReferenceGeodetic(r);
  SetAngle(SLat, g.text.lat, g.text.latDms);
  SetAngle(SELon, g.text.eastLon, g.text.eastDms);
  SetAngle(SWLon, g.text.westLon, g.text.westDms);
  SEHtShowLabel->setText(QString::fromStdString(g.text.height));
  SpcCopyRefPosMenuItem->setEnabled(g.copyable);
  if (g.copyable) {
    ref_[0] = r.latitude;
    ref_[1] = r.longitude < 0 ? r.longitude + 360 : r.longitude;
    ref_[2] = r.value6;
  }
}
