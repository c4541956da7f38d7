#include "receiver/ui/Rtcmstwn.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>

#include "link/Linkctl.h"
#include "link/Msg_send.h"
#include "link/Msgparser.h"
#include "link/Rxmsgmgr.h"
#include "manager/Settings.h"
#include "platform/Clock.h"

namespace {

const char* kPanelStyle = "QLabel { border: 1px solid #a0a0a0; background: %1; }";
const char* kFace = "#f0f0f0";
const char* kTeal = "rgb(0, 128, 128)";

QLineEdit* Field(QWidget* parent, const QString& name, const char* hint, int minWidth = 0) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setToolTip(hint);
  e->setStyleSheet("QLineEdit { background: #f0f0f0; }");
  if (minWidth) e->setMinimumWidth(minWidth);
  return e;
}

QLabel* Label(QWidget* parent, const QString& name, const char* caption) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  return l;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A grid cell as the window draws it: cut at the right end rather than wrapped or elided,
// the title row on the panel's colour, the value column of data rows right-aligned.
class GridCellDelegate : public QStyledItemDelegate {
 public:
  GridCellDelegate(QWidget* panel, QObject* parent) : QStyledItemDelegate(parent), panel_(panel) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect r = option.rect;
    const QFontMetrics fm(option.font);
    QString text = index.data().toString();
    while (!text.isEmpty() && fm.horizontalAdvance(text) > r.width()) text.chop(1);
    p->save();
    p->fillRect(r, index.row() == 0 ? panel_->palette().color(QPalette::Window)
                                    : option.palette.color(QPalette::Base));
    p->setFont(option.font);
    const int w = fm.horizontalAdvance(text);
    const int top = r.top() + std::max(0, (r.height() - fm.height()) / 2);
    const int left = (index.column() == 6 && index.row() > 0)
                         ? r.right() - w - fm.horizontalAdvance('A') / 2
                         : r.left() + std::max(0, (r.width() - w) / 2);
    p->setPen(option.state & QStyle::State_Enabled ? option.palette.color(QPalette::Text)
                                                   : option.palette.color(QPalette::Disabled,
                                                                          QPalette::Text));
    p->drawText(QRect(left, top, r.right() - left + 1, fm.height()), Qt::AlignLeft, text);
    p->restore();
  }

 private:
  QWidget* panel_;
};

}  // namespace

TRTCMStatWin::TRTCMStatWin()
    : TStatusWinBase("TRTCMStatWin", "RTCM Status Window", 640, 480, GetRtcmStatWinPlacement,
                     SetRtcmStatWinPlacement) {
  setWindowFlag(Qt::Tool);
  QFont f("Arial");
  f.setBold(true);
  setFont(f);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  auto* panel = new QWidget(this);
  panel->setObjectName("RTCMStatPanel");
  outer->addWidget(panel);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(4, 4, 4, 4);
  BuildHeader(panel);
  RTCMPageControl = new QTabWidget(panel);
  RTCMPageControl->setObjectName("RTCMPageControl");
  for (int type : rtcmpage::kPageTypes) {
    QWidget* sheet = BuildPage(type);
    RTCMPageControl->addTab(sheet, QString("Type %1").arg(type));
  }
  v->addWidget(RTCMPageControl, 1);
  connect(DataRequestTimer, &QTimer::timeout, this, &TRTCMStatWin::OnDataRequestTimerTick);
  DataRequestTimer->setInterval(500);
  copyStamp_.fill(-1);
}

void TRTCMStatWin::BuildHeader(QWidget* panel) {
  auto* g = new QGridLayout;
  static_cast<QVBoxLayout*>(panel->layout())->addLayout(g);
  RTCMModeLabel = Label(panel, "RTCMModeLabel", "RTCM Mode:");
  RTCMModeEdit = Field(panel, "RTCMModeEdit", "The RTCM Mode of the Receiver");
  TypeLabel = Label(panel, "TypeLabel", "Type:");
  TypeEdit = Field(panel, "TypeEdit", "Message Type being sent/received.");
  StaIdLabel = Label(panel, "StaIdLabel", "Station ID:");
  StaIdEdit = Field(panel, "StaIdEdit", "Station number of the reference");
  RefHealthLabel = Label(panel, "RefHealthLabel", "Ref. Health:");
  RefHealthEdit = Field(panel, "RefHealthEdit", "Health flag of the reference station");
  SeqNuLabel = Label(panel, "SeqNuLabel", "Seq #:");
  SeqNuEdit = Field(panel, "SeqNuEdit", "SQNU: RTCM message sequence number");
  SyncFlagEdit = Field(panel, "SyncFlagEdit", "Synchronization Flag");
  ZCntLabel = Label(panel, "ZCntLabel", "Z-Count:");
  ZCntEdit = Field(panel, "ZCntEdit", "ZCNT: RTCM message Z-count");
  AgeLabel = Label(panel, "AgeLabel", "Age:");
  AgeEdit = Field(panel, "AgeEdit", "(seconds)  Age of received messages (remote mode only)");
  QALabel = Label(panel, "QALabel", "QA:");
  QAEdit = Field(panel, "QAEdit",
                 "Comm quality factor (number of good messages / total number of messages) * 100.0");
  g->addWidget(RTCMModeLabel, 0, 0);
  g->addWidget(RTCMModeEdit, 0, 1);
  g->addWidget(SyncFlagEdit, 0, 2, 1, 2);
  g->addWidget(AgeLabel, 0, 4);
  g->addWidget(AgeEdit, 0, 5);
  g->addWidget(QALabel, 0, 6);
  g->addWidget(QAEdit, 0, 7);
  g->addWidget(TypeLabel, 1, 0);
  g->addWidget(TypeEdit, 1, 1);
  g->addWidget(StaIdLabel, 1, 2);
  g->addWidget(StaIdEdit, 1, 3);
  g->addWidget(RefHealthLabel, 1, 4);
  g->addWidget(RefHealthEdit, 1, 5);
  g->addWidget(SeqNuLabel, 2, 0);
  g->addWidget(SeqNuEdit, 2, 1);
  g->addWidget(ZCntLabel, 2, 2);
  g->addWidget(ZCntEdit, 2, 3);
}

TRTCMStatWin::TypePage& TRTCMStatWin::Page(int type) {
  return pages_[static_cast<std::size_t>(type >= 0 && type <= 22 ? type : 1)];
}

QWidget* TRTCMStatWin::BuildPage(int type) {
  TypePage& p = Page(type);
  p.type = type;
  auto* sheet = new QWidget;
  sheet->setObjectName(QString("TabSheetType%1").arg(type));
  p.sheet = sheet;
  auto* v = new QVBoxLayout(sheet);
  auto* head = new QGridLayout;
  v->addLayout(head);
  const QString pre = QString("T%1").arg(type);
  struct H {
    const char *name, *caption, *hint;
    QLineEdit** field;
  } hs[] = {{"Time", "Time Of Message:", "Time of GPS day of Message (HH:MM:SS.SS)", &p.time},
            {"StaId", "Station ID:", "Station number of the reference", &p.staId},
            {"RefHealth", "Ref. Health:", "Health flag of the reference station", &p.health},
            {"ZCnt", "Z-Count:", "ZCNT: RTCM message Z-count", &p.zCnt},
            {"SeqNu", "Seq #:", "SQNU: RTCM message sequence number", &p.seqNu}};
  int k = 0;
  for (const H& h : hs) {
    QLabel* l = Label(sheet, pre + h.name + "Label", h.caption);
    *h.field = Field(sheet, pre + h.name + "Edit", h.hint, k == 0 ? 240 : 0);
    p.controls.push_back(l);
    p.controls.push_back(*h.field);
    const int row = k == 0 ? 0 : 1 + (k - 1) / 2, col = k == 0 ? 0 : ((k - 1) % 2) * 2;
    head->addWidget(l, row, col);
    head->addWidget(*h.field, row, col + 1, 1, k == 0 ? 3 : 1);
    ++k;
  }
  switch (type) {
    case 1: case 2: BuildCorrectionBody(p, sheet, 12); break;
    case 9: BuildCorrectionBody(p, sheet, 3); break;
    case 3: {
      auto* box = new QWidget(sheet);
      p.pos = BuildPositionFields(p, box, "T3", 0);
      v->addWidget(box);
      break;
    }
    case 6: case 15: {
      QLabel* l = Label(sheet, pre + "BodyLabel",
                        type == 6 ? "No Message Body in a Type 6 Message (i.e., the RTCM Null Message)"
                                  : "No Type 15 Message Body Available from Receiver");
      p.controls.push_back(l);
      v->addWidget(l);
      break;
    }
    case 16: {
      auto* row = new QHBoxLayout;
      QLabel* l = Label(sheet, "T16MsgLabel", "Type 16 Message Body:");
      p.msg = Field(sheet, "T16MsgEdit", "Message Sent By Reference Station");
      p.controls.push_back(l);
      p.controls.push_back(p.msg);
      row->addWidget(l);
      row->addWidget(p.msg, 1);
      v->addLayout(row);
      break;
    }
    case 18: case 19: case 20: case 21: {
      auto* g = new QTableWidget(2, 7, sheet);
      g->setObjectName(QString("T%1StringGrid").arg(type));
      g->horizontalHeader()->hide();
      g->verticalHeader()->hide();
      g->verticalHeader()->setDefaultSectionSize(18);
      g->setEditTriggers(QAbstractItemView::NoEditTriggers);
      g->setSelectionMode(QAbstractItemView::NoSelection);
      g->setWordWrap(false);
      g->setItemDelegate(new GridCellDelegate(this, g));
      for (int c = 0; c < 6; ++c) g->setColumnWidth(c, 60);
      g->setColumnWidth(6, type >= 20 ? 209 : 210);
      p.grid = g;
      p.controls.push_back(g);
      v->addWidget(g, 1);
      break;
    }
    case 22: {
      auto* corr = new QGroupBox(" Position Correction Values ", sheet);
      corr->setObjectName("T22CorrectionGroupBox");
      auto* cg = new QHBoxLayout(corr);
      QLineEdit** ds[] = {&p.dX, &p.dY, &p.dZ};
      const char* names[] = {"X", "Y", "Z"};
      for (int i = 0; i < 3; ++i) {
        QLabel* l = Label(corr, QString("T22Delta%1Label").arg(names[i]), (std::string(names[i]) + ":").c_str());
        *ds[i] = Field(corr, QString("T22Delta%1Edit").arg(names[i]), "(meters) Type 3 Position Correction");
        p.controls.push_back(l);
        p.controls.push_back(*ds[i]);
        cg->addWidget(l);
        cg->addWidget(*ds[i]);
      }
      v->addWidget(corr);
      auto* pos = new QGroupBox(" Corrected Type 3 Position ", sheet);
      pos->setObjectName("T22PositionGroupBox");
      p.pos = BuildPositionFields(p, pos, "T22", 0);
      auto* pg = static_cast<QGridLayout*>(pos->layout());
      struct D {
        const char *name, *caption, *hint;
        QLineEdit** field;
      } dd[] = {{"T22DeltaNorth", "Delta North:", "(meters) Delta North Latitude", &p.dNorth},
                {"T22DeltaEast", "Delta East:", "(meters) Delta East Longitude", &p.dEast},
                {"T22DeltaHeight", "Delta Height:", "(meters) Delta Ellipsoidal Height", &p.dHeight}};
      int r = 0;
      for (const D& d : dd) {
        QLabel* l = Label(pos, QString(d.name) + "Label", d.caption);
        *d.field = Field(pos, QString(d.name) + "Edit", d.hint);
        p.controls.push_back(l);
        p.controls.push_back(*d.field);
        pg->addWidget(l, 6 + r, 0);
        pg->addWidget(*d.field, 6 + r, 1);
        ++r;
      }
      v->addWidget(pos);
      break;
    }
    default:
      break;
  }
  v->addStretch();
  return sheet;
}

void TRTCMStatWin::BuildCorrectionBody(TypePage& p, QWidget* sheet, int columns) {
  const bool delta = p.type == 2;
  const QString pre = QString("T%1").arg(p.type);
  auto* g = new QGridLayout;
  g->setSpacing(1);
  static_cast<QVBoxLayout*>(sheet->layout())->addLayout(g);
  struct C {
    const char *label, *name, *caption, *hint;
  } cs[5] = {{"SVPRNLabel", "PrnPanel", "SVPRN", "Satellite PRN Number"},
             {"PRCLabel", "PrcPanel", delta ? "Delta PRC" : "PRC",
              delta ? "(meters) Delta Pseudo-Range Corrector" : "(meters) Pseudo-Range Corrector"},
             {"RRCLabel", "RrcPanel", delta ? "Delta RRC" : "RRC",
              delta ? "(meters/sec) Delta Range-Rate Corrector" : "(meters/sec) Range-Rate Corrector"},
             {"IODELabel", "IodePanel", "IODE", "Issue of Data Ephemerides"},
             {"UDRELabel", "UDREPanel", "UDRE", "User-Differential Range Error"}};
  // One row per value, one column per satellite.
  for (int r = 0; r < 5; ++r) {
    QLabel* l = Label(sheet, pre + cs[r].label, cs[r].caption);
    p.controls.push_back(l);
    g->addWidget(l, r, 0);
  }
  p.columns.resize(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < 5; ++r) {
      auto* panel = new QLabel(sheet);
      panel->setObjectName(QString("%1%2%3").arg(pre).arg(cs[r].name).arg(c));
      panel->setToolTip(cs[r].hint);
      panel->setAlignment(Qt::AlignCenter);
      panel->setMinimumWidth(38);
      panel->setStyleSheet(QString(kPanelStyle).arg(kFace));
      p.columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] = panel;
      p.controls.push_back(panel);
      g->addWidget(panel, r, c + 1);
    }
  if (columns < 12) g->setColumnStretch(columns + 1, 1);
}

TRTCMStatWin::PositionFields TRTCMStatWin::BuildPositionFields(TypePage& p, QWidget* box,
                                                                const char* prefix, int row0) {
  auto* g = new QGridLayout(box);
  const QString pre(prefix);
  PositionFields f{};
  auto add = [&](QWidget* w, int r, int c) {
    p.controls.push_back(w);
    g->addWidget(w, row0 + r, c);
  };
  auto hint = [](const char* unit, const char* words) {
    return std::string("(") + unit + ") WGS-84 " + words;
  };
  struct Angle {
    const char *label, *caption, *key, *words;
    QLineEdit **dec, **deg, **min, **sec;
  } as[] = {{"NLat", "North Latitude:", "RefNLat", "North Latitude", &f.nLatDec, &f.nLatDeg, &f.nLatMin, &f.nLatSec},
            {"ELon", "East Longitude:", "RefELon", "East Longitude", &f.eLonDec, &f.eLonDeg, &f.eLonMin, &f.eLonSec},
            {"WLon", "West Longitude:", "RefWLon", "West Longitude", &f.wLonDec, &f.wLonDeg, &f.wLonMin, &f.wLonSec}};
  int r = 0;
  for (const Angle& a : as) {
    add(Label(box, pre + a.label + "Label", a.caption), r, 0);
    *a.dec = Field(box, pre + a.key + "DecDeg", hint("degrees", a.words).c_str(), 130);
    *a.deg = Field(box, pre + a.key + "Deg", hint("degrees", a.words).c_str());
    *a.min = Field(box, pre + a.key + "Min", hint("minutes", a.words).c_str());
    *a.sec = Field(box, pre + a.key + "Sec", hint("seconds", a.words).c_str());
    add(*a.dec, r, 1);
    add(*a.deg, r, 2);
    add(*a.min, r, 3);
    add(*a.sec, r, 4);
    ++r;
  }
  add(Label(box, pre + "ElipHtLabel", "Ellipsoid Height:"), r, 0);
  f.height = Field(box, pre + "ElipHtEdit", "(meters) WGS-84 Ellipsoidal Height");
  add(f.height, r, 1);
  QLineEdit** xyz[] = {&f.x, &f.y, &f.z};
  const char* axes[] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    add(Label(box, pre + "EcefPos" + axes[i] + "Label", (std::string("ECEF - ") + axes[i]).c_str()),
        r, 2 + i);
    *xyz[i] = Field(box, pre + "RefPos" + axes[i] + "Edit", "(meters) WGS-84 ");
    add(*xyz[i], r + 1, 2 + i);
  }
  return f;
}

// ---- Show, close, resize ----

void TRTCMStatWin::OnFormShow() {
  outputOn_ = false;
  c1_ = c2_ = c9_ = RtcmCorrectionRec{};
  c3_ = RtcmStationRec{};
  c6_ = c15_ = RtcmMsgHeaderRec{};
  c16_ = RtcmTextRec{};
  c18_ = c20_ = RtcmPhaseRec{};
  c19_ = c21_ = RtcmPseudorangesRec{};
  c22_ = RtcmStationDeltaRec{};
  copyStamp_.fill(-1);
  for (int type : rtcmpage::kPageTypes) InitTypePage(type);
  EnableAllFields();
  ClearAllFields();
  pollState_ = kReadMode;
  DataRequestTimer->setInterval(500);
  DataRequestTimer->start();
}

void TRTCMStatWin::closeEvent(QCloseEvent* e) {
  OnFormClose();
  TStatusWinBase::closeEvent(e);
}

void TRTCMStatWin::OnFormClose() {
  if (closing_) return;
  closing_ = true;
  DataRequestTimer->stop();
  ticking_ = suspended_ = false;
  // Always, also when this window never switched the output on: another run may have.
  if (C_RcvrMsgSender* s = Sender()) s->SendNmeMsgOff();
  // Replies, the packet step and UpdateAllFields all run on this thread, so none is in the
  // middle of its work here; the base cancels the requests and stores the placement.
  outputOn_ = false;
  TStatusWinBase::OnFormClose();
}

void TRTCMStatWin::resizeEvent(QResizeEvent* e) {
  TStatusWinBase::resizeEvent(e);
  QWidget* f = Frame();
  const int w = f == this ? designWidth_ : f->width() - width() + designWidth_;
  const int h = f == this ? designHeight_ : f->height() - height() + designHeight_;
  if (f->width() != w || f->height() < h) f->resize(w, std::max(h, f->height()));
}

// ---- Replies ----

void TRTCMStatWin::OnRtlReply(RcvrMsgId msgId, int ok) {
  if (msgId != kMsgRtl || !Parser()) return;
  rtlState_ = ok ? 1 : 0;
  if (!ok || !Requests()) return;
  CopyRcvrReply(*Requests(), kMsgRtl, rtl_);
  RefreshRcvrType();
  TakeRtlState();
}

void TRTCMStatWin::OnDfoReply(RcvrMsgId msgId, int ok) {
  if (msgId != kMsgDfo || !Parser()) return;
  dfoState_ = ok ? 1 : 0;
  if (!ok || !Requests()) return;
  CopyRcvrReply(*Requests(), kMsgDfo, dfo_);
  RefreshRcvrType();
  TakeDfoState();
}

void TRTCMStatWin::TakeRtlState() {
  status_ = {};
  status_.mode = static_cast<std::uint8_t>(rtl_.value7 & 0xFF);
  status_.stationId = static_cast<std::uint16_t>(rtl_.value9 & 0xFFFF);
}

void TRTCMStatWin::TakeDfoState() {
  status_.sync = dfo_.b1;
  status_.stationId = static_cast<std::uint16_t>(dfo_.stationId);
  status_.age = dfo_.value6;
  status_.quality = static_cast<float>(dfo_.value7);
  UpdateAllFields();
}

// ---- The poll machine ----

void TRTCMStatWin::TurnOutputOn() {
  C_RcvrMsgSender* s = Sender();
  if (!s) return;
  if (!outputOn_ || !s->IsNmeMsgOn()) {
    s->SendNmeMsgOn();
    outputOn_ = true;
  }
}

void TRTCMStatWin::OnDataRequestTimerTick() {
  if (!Link() || ticking_) return;
  ticking_ = true;
  struct Reset {
    bool& f;
    ~Reset() { f = false; }
  } reset{ticking_};
  if (!PollingAllowed()) {
    suspended_ = true;
    return;
  }
  suspended_ = false;
  RcvrRequestTable* table = Requests();
  if (!table) return;
  auto rtl = [this](RcvrMsgId i, int ok) { OnRtlReply(i, ok); };
  auto dfo = [this](RcvrMsgId i, int ok) { OnDfoReply(i, ok); };
  switch (pollState_) {
    case kStart:
      pollState_ = kReadMode;
      break;
    case kReadMode:
      rtlState_ = dfoState_ = -1;
      status_ = {};
      RequestRcvrData(*table, this, kMsgRtl, rtl, 1, 4);
      pollState_ = kWaitMode;
      break;
    case kWaitMode:
      if (rtlState_ == -1) break;
      if (rtlState_ == 0) {
        pollState_ = kReadMode;
        break;
      }
      if (status_.mode == 0) {
        DataRequestTimer->setInterval(2000);
        if (Sender() && outputOn_) {
          Sender()->SendNmeMsgOff();
          outputOn_ = false;
        }
        pollState_ = kReadMode;
        ClearAllFields();
        EnableOffFields();
        UpdateAllFields();
      } else if (status_.mode == 1) {
        DataRequestTimer->setInterval(500);
        TurnOutputOn();
        StartInterval(30000, modeWatch_);
        pollState_ = kWatchBase;
        EnableBaseFields();
      } else {
        DataRequestTimer->setInterval(500);
        TurnOutputOn();
        RequestRcvrData(*table, this, kMsgDfo, dfo, 1, 4);
        pollState_ = kPollRemote;
        StartInterval(30000, modeWatch_);
        EnableRemoteFields();
      }
      break;
    case kPollRemote:
      if (dfoState_ == -1) break;
      if (dfoState_ == 0) {
        pollState_ = kReadMode;
        break;
      }
      // The request manager ignores this while the previous one is still pending.
      RequestRcvrData(*table, this, kMsgDfo, dfo, 1, 4);
      if (IntervalExpired(modeWatch_)) pollState_ = kReadMode;
      break;
    case kWatchBase:
      UpdateAllFields();
      if (IntervalExpired(modeWatch_)) pollState_ = kReadMode;
      break;
    default:
      pollState_ = kReadMode;
      break;
  }
}

// ---- Header fields and enable patterns ----

void TRTCMStatWin::ClearAllFields() {
  RTCMModeEdit->setText("unknwn");
  for (QLineEdit* e : {TypeEdit, StaIdEdit, RefHealthEdit, SeqNuEdit, SyncFlagEdit, ZCntEdit,
                       AgeEdit, QAEdit})
    e->clear();
  for (int type : rtcmpage::kPageTypes) ClearTypePage(type);
}

void TRTCMStatWin::UpdateAllFields() {
  updating_ = true;
  if (status_.mode == 1) {
    RTCMModeEdit->setText("Base");
  } else if (status_.mode == 2) {
    RTCMModeEdit->setText("Remote");
  } else {
    ClearAllFields();
    RTCMModeEdit->setText("Off");
    updating_ = false;
    return;
  }
  StaIdEdit->setText(QString::asprintf("%d", status_.stationId));
  if (status_.mode == 1) {
    SyncFlagEdit->clear();
    AgeEdit->clear();
    QAEdit->clear();
  } else {
    static const char* kSync[] = {"No Msg", "Not Sync", "Sync"};
    if (status_.sync <= 2) SyncFlagEdit->setText(kSync[status_.sync]);
    AgeEdit->setText(QString::asprintf("%d", status_.age));
    QAEdit->setText(QString::asprintf("%.1lf%%", static_cast<double>(status_.quality)));
  }
  for (int type : rtcmpage::kPageTypes) ShowTypePage(type);
  updating_ = false;
}

void TRTCMStatWin::SetHeaderEnabled(bool on, bool baseOnly, bool offOnly) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           TypeLabel, TypeEdit, StaIdLabel, StaIdEdit, RefHealthLabel, RefHealthEdit, SeqNuLabel,
           SeqNuEdit, ZCntLabel, ZCntEdit, SyncFlagEdit, AgeLabel, AgeEdit, QALabel, QAEdit})
    w->setEnabled(on && !offOnly);
  if (baseOnly)
    for (QWidget* w : {static_cast<QWidget*>(SyncFlagEdit), static_cast<QWidget*>(AgeLabel),
                       static_cast<QWidget*>(AgeEdit), static_cast<QWidget*>(QALabel),
                       static_cast<QWidget*>(QAEdit)})
      w->setEnabled(false);
  RTCMModeLabel->setEnabled(on);
  RTCMModeEdit->setEnabled(on);
}

void TRTCMStatWin::DisableAllFields() {
  SetHeaderEnabled(false, false, false);
  for (int type : rtcmpage::kPageTypes) EnableTypePage(type, false);
}
void TRTCMStatWin::EnableAllFields() {
  SetHeaderEnabled(true, false, false);
  for (int type : rtcmpage::kPageTypes) EnableTypePage(type, true);
}
void TRTCMStatWin::EnableBaseFields() {
  SetHeaderEnabled(true, true, false);
  for (int type : rtcmpage::kPageTypes) EnableTypePage(type, true);
}
void TRTCMStatWin::EnableRemoteFields() { EnableAllFields(); }
void TRTCMStatWin::EnableOffFields() {
  SetHeaderEnabled(true, false, true);
  for (int type : rtcmpage::kPageTypes) EnableTypePage(type, false);
}

void TRTCMStatWin::ApplyModePattern() {
  if (status_.mode == 1) EnableBaseFields();
  else if (status_.mode == 2) EnableRemoteFields();
  else EnableOffFields();
}

void TRTCMStatWin::SetDataEnabled(bool on) {
  if (on) ApplyModePattern();
  else DisableAllFields();
}

// ---- The pages ----

void TRTCMStatWin::InitTypePage(int type) {
  TypePage& p = Page(type);
  if (!p.grid) return;
  p.grid->setRowCount(2);
  const rtcmpage::GridRow& titles = rtcmpage::GridTitles(type);
  const auto& hints = rtcmpage::GridHints(type);
  for (int c = 0; c < 7; ++c) {
    auto* item = new QTableWidgetItem(Q(titles[static_cast<std::size_t>(c)]));
    item->setToolTip(hints[static_cast<std::size_t>(c)]);
    p.grid->setItem(0, c, item);
  }
  p.grid->setCurrentCell(0, 0);
}

void TRTCMStatWin::EnableTypePage(int type, bool enabled) {
  for (QWidget* w : Page(type).controls) w->setEnabled(enabled);
}

void TRTCMStatWin::ClearTypePage(int type) {
  TypePage& p = Page(type);
  for (QLineEdit* e : {p.time, p.staId, p.health, p.zCnt, p.seqNu})
    if (e) e->clear();
  for (auto& col : p.columns)
    for (QLabel* l : col) l->clear();
  if (p.pos.nLatDec)
    for (QLineEdit* e : {p.pos.nLatDec, p.pos.eLonDec, p.pos.wLonDec, p.pos.height, p.pos.nLatDeg,
                         p.pos.nLatMin, p.pos.nLatSec, p.pos.eLonDeg, p.pos.eLonMin, p.pos.eLonSec,
                         p.pos.wLonDeg, p.pos.wLonMin, p.pos.wLonSec, p.pos.x, p.pos.y, p.pos.z})
      e->clear();
  for (QLineEdit* e : {p.msg, p.dX, p.dY, p.dZ, p.dNorth, p.dEast, p.dHeight})
    if (e) e->clear();
  if (p.grid) {
    p.grid->setRowCount(2);
    const rtcmpage::GridRow& titles = rtcmpage::GridTitles(type);
    for (int c = 0; c < 7; ++c) {
      if (!p.grid->item(0, c)) InitTypePage(type);
      p.grid->item(0, c)->setText(Q(titles[static_cast<std::size_t>(c)]));
      p.grid->setItem(1, c, new QTableWidgetItem(QString()));
    }
  }
}

void TRTCMStatWin::SetValuePanel(QLabel* l, const std::string& text, bool negative) {
  l->setText(Q(text));
  l->setStyleSheet(QString(kPanelStyle).arg(negative ? kTeal : kFace));
}

void TRTCMStatWin::ShowPosition(const PositionFields& f, const rtcmpage::PositionText& t) {
  f.nLatDec->setText(Q(t.nLatDec));
  f.eLonDec->setText(Q(t.eLonDec));
  f.wLonDec->setText(Q(t.wLonDec));
  f.height->setText(Q(t.height));
  f.nLatDeg->setText(Q(t.nLatDeg));
  f.nLatMin->setText(Q(t.nLatMin));
  f.nLatSec->setText(Q(t.nLatSec));
  f.eLonDeg->setText(Q(t.eLonDeg));
  f.eLonMin->setText(Q(t.eLonMin));
  f.eLonSec->setText(Q(t.eLonSec));
  f.wLonDeg->setText(Q(t.wLonDeg));
  f.wLonMin->setText(Q(t.wLonMin));
  f.wLonSec->setText(Q(t.wLonSec));
  f.x->setText(Q(t.x));
  f.y->setText(Q(t.y));
  f.z->setText(Q(t.z));
}

void TRTCMStatWin::ShowGrid(TypePage& p, const std::vector<rtcmpage::GridRow>& rows, int count) {
  if (count < 1) {
    ClearTypePage(p.type);
    return;
  }
  p.grid->setRowCount(count + 1);
  for (int r = 0; r < count; ++r)
    for (int c = 0; c < 7; ++c) {
      const std::size_t ri = static_cast<std::size_t>(r);
      p.grid->setItem(r + 1, c, new QTableWidgetItem(
                                    ri < rows.size() ? Q(rows[ri][static_cast<std::size_t>(c)]) : QString()));
      p.grid->item(r + 1, c)->setToolTip(rtcmpage::GridHints(p.type)[static_cast<std::size_t>(c)]);
    }
}

void TRTCMStatWin::ShowBody(int type) {
  TypePage& p = Page(type);
  switch (type) {
    case 1: case 2: case 9: {
      const RtcmCorrectionRec& r = type == 1 ? c1_ : type == 2 ? c2_ : c9_;
      std::vector<rtcmpage::CorrectionColumn> cols =
          rtcmpage::FormatCorrections(r, static_cast<int>(p.columns.size()));
      for (std::size_t i = 0; i < cols.size(); ++i) {
        p.columns[i][0]->setText(Q(cols[i].prn));
        SetValuePanel(p.columns[i][1], cols[i].prc, cols[i].prcNegative);
        SetValuePanel(p.columns[i][2], cols[i].rrc, cols[i].rrcNegative);
        p.columns[i][3]->setText(Q(cols[i].iode));
        p.columns[i][4]->setText(Q(cols[i].udre));
      }
      break;
    }
    case 3:
      ShowPosition(p.pos, rtcmpage::FormatStation(c3_));
      break;
    case 16:
      p.msg->setText(QString::fromLatin1(c16_.text));
      break;
    case 18: case 20: {
      const RtcmPhaseRec& r = type == 18 ? c18_ : c20_;
      ShowGrid(p, rtcmpage::PhaseRows(r), r.count);
      break;
    }
    case 19: case 21: {
      const RtcmPseudorangesRec& r = type == 19 ? c19_ : c21_;
      ShowGrid(p, rtcmpage::PseudorangeRows(r), r.count);
      break;
    }
    case 22: {
      rtcmpage::DeltaText t =
          rtcmpage::FormatStationDelta(c22_, copyStamp_[3] == -1 ? nullptr : &c3_);
      p.dX->setText(Q(t.dx));
      p.dY->setText(Q(t.dy));
      p.dZ->setText(Q(t.dz));
      ShowPosition(p.pos, t.corrected);
      p.dNorth->setText(Q(t.north));
      p.dEast->setText(Q(t.east));
      p.dHeight->setText(Q(t.height));
      break;
    }
    default:
      break;
  }
}

void TRTCMStatWin::ShowTypePage(int type) {
  TypePage& p = Page(type);
  C_RcvrInMsgParser* parser = Parser();
  const std::size_t t = static_cast<std::size_t>(type);
  const std::int64_t parserStamp = parser ? parser->RtcmStore().GetStamp(type) : -1;
  if (copyStamp_[t] == -1 || !parser) {
    if (p.time->text() != rtcmpage::kNoneReceived) {
      ClearTypePage(type);
      p.time->setText(rtcmpage::kNoneReceived);
    }
    if (!(copyStamp_[t] == -1 && parser && parserStamp != -1)) return;
  }
  const RtcmMsgHeaderRec* h = nullptr;
  if (parserStamp != copyStamp_[t]) {
    TypeEdit->setText(QString::number(type));
    const C_RtcmMsgStore& st = parser->RtcmStore();
    switch (type) {
      case 1: c1_ = st.Correction(1); h = &c1_.header; break;
      case 2: c2_ = st.Correction(2); h = &c2_.header; break;
      case 9: c9_ = st.Correction(9); h = &c9_.header; break;
      case 3: c3_ = st.Station(); h = &c3_.header; break;
      case 6: c6_ = st.HeaderOnly(6); h = &c6_; break;
      case 15: c15_ = st.HeaderOnly(15); h = &c15_; break;
      case 16: c16_ = st.Text(); h = &c16_.header; break;
      case 18: c18_ = st.Phase(18); h = &c18_.header; break;
      case 20: c20_ = st.Phase(20); h = &c20_.header; break;
      case 19: c19_ = st.Pseudoranges(19); h = &c19_.header; break;
      case 21: c21_ = st.Pseudoranges(21); h = &c21_.header; break;
      case 22: c22_ = st.StationDelta(); h = &c22_.header; break;
      default: return;
    }
    const rtcmpage::HeaderText ht = rtcmpage::FormatHeader(*h);
    p.time->setText(Q(ht.time));
    p.staId->setText(Q(ht.stationId));
    p.zCnt->setText(Q(ht.zCount));
    ZCntEdit->setText(Q(ht.zCount));
    p.seqNu->setText(Q(ht.sequence));
    SeqNuEdit->setText(Q(ht.sequence));
    p.health->setText(Q(ht.health));
    RefHealthEdit->setText(Q(ht.health));
    // Type 22 reads the type 3 copy's stamp, so type 3's own is set before its body.
    copyStamp_[t] = parserStamp;
    ShowBody(type);
    return;
  }
  const RtcmMsgHeaderRec* shown = nullptr;
  switch (type) {
    case 1: shown = &c1_.header; break;
    case 2: shown = &c2_.header; break;
    case 9: shown = &c9_.header; break;
    case 3: shown = &c3_.header; break;
    case 6: shown = &c6_; break;
    case 15: shown = &c15_; break;
    case 16: shown = &c16_.header; break;
    case 18: shown = &c18_.header; break;
    case 20: shown = &c20_.header; break;
    case 19: shown = &c19_.header; break;
    case 21: shown = &c21_.header; break;
    case 22: shown = &c22_.header; break;
    default: return;
  }
  const double age = static_cast<double>(plat::MonoMs() - copyStamp_[t]) * 0.001;
  p.time->setText(Q(rtcmpage::TimeWithAgeText(shown->timeOfDay, age)));
}
