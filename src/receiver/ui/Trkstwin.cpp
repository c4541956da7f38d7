#include "receiver/ui/Trkstwin.h"

#include <QGridLayout>

#include "link/Linkctl.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "receiver/Stattime.h"

namespace {

struct RowDef {
  const char *titleName, *title, *cellPrefix, *hint;
};
const RowDef kRows[trkstat::kColumns] = {
    {"LowChanLabel", "Channel", "Chan%dLabel", "Receiver Channel Index"},
    {"LowPrnLabel", "Satellite PRN", "Stat_SV%d", "Satellite Pseudo-Random Number"},
    {"LowCASNLabel", "L1 CA S/N", "Stat_L1CSN%d", "Signal To Noise (L1 C/A)"},
    {"LowP1SNLabel", "L1 P S/N", "Stat_L1PSN%d", "Signal To Noise (L1 P-Code)"},
    {"LowP2SNLabel", "L2 P S/N", "Stat_L2PSN%d", "Signal To Noise (L2 P-Code)"},
    {"LowCntC1Label", "L1 CA Cnt", "Stat_L1CCNT%d", "Loss lock counter (C/A L1)"},
    {"LowCntP1Label", "L1 P Cnt", "Stat_L1PCNT%d", "Loss lock counter (P-Code L1)"},
    {"LowCntP2Label", "L2 P Cnt", "Stat_L2PCNT%d", "Loss lock counter (P-Code L2)"},
    {"LowElLabel", "Elevation", "Stat_El%d", "Degrees"},
    {"LowAzLabel", "Azimuth", "Stat_Az%d", "Degrees"},
    {"URALabel", "URA", "Stat_URA%d", "User Range Accuracy"},
    {"HealthLabelPanel", "Health", "Stat_Health%d", "Satellite Health"},
};

void Colour(QLabel* l, const char* colour) {
  l->setStyleSheet(QString("QLabel { color: %1; border: 1px solid #b0b0b0; background: #f4f4f4; }")
                       .arg(colour));
}

}  // namespace

TRcvrTrackingStatWin::TRcvrTrackingStatWin()
    : TStatusWinBase("TRcvrTrackingStatWin", "Receiver Tracking Status", 497, 256,
                     GetChanSumWinPlacement, SetChanSumWinPlacement) {
  setWindowFlag(Qt::Tool);
  PopupMenu->setObjectName("TracklSumPopMenu");
  auto* panel = new QWidget(this);
  panel->setObjectName("ChannelSumPanel");
  auto* outer = new QGridLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->addWidget(panel);
  auto* g = new QGridLayout(panel);
  g->setSpacing(1);
  for (int col = 0; col < trkstat::kColumns; ++col) {
    titles_[col] = new QLabel(kRows[col].title, panel);
    titles_[col]->setObjectName(kRows[col].titleName);
    Colour(titles_[col], "blue");
    g->addWidget(titles_[col], col, 0);
    for (int ch = 0; ch < trkstat::kChannels; ++ch) {
      auto* c = new QLabel(panel);
      c->setObjectName(QString::asprintf(kRows[col].cellPrefix, ch + 1));
      c->setToolTip(kRows[col].hint);
      c->setAlignment(Qt::AlignCenter);
      c->setMinimumWidth(28);
      if (col == 0) c->setText(QString::number(ch + 1));
      Colour(c, col == 0 ? "blue" : "black");
      g->addWidget(c, col, ch + 1);
      cells_[ch][col] = c;
    }
  }
  for (auto& r : rowColour_) r = trkstat::kBlack;
  connect(DataRequestTimer, &QTimer::timeout, this, &TRcvrTrackingStatWin::OnDataRequestTimerTick);
  DataRequestTimer->setInterval(100);
}

void TRcvrTrackingStatWin::FormShow() {
  ticking_ = false;
  SetDataEnabled(true);
  grid_.ResetChannels();
  Redraw();
  DataRequestTimer->setInterval(100);
  DataRequestTimer->start();
}

void TRcvrTrackingStatWin::SetDataEnabled(bool on) {
  for (int col = 0; col < trkstat::kColumns; ++col) {
    Colour(titles_[col], on ? "blue" : "grey");
    for (int ch = 0; ch < trkstat::kChannels; ++ch) {
      cells_[ch][col]->setEnabled(on);
      if (!on) Colour(cells_[ch][col], "grey");
    }
  }
  if (on) {
    for (auto& r : rowColour_) r = trkstat::kGrey;  // forces the colours to be set again
    Redraw();
  }
}

void TRcvrTrackingStatWin::OnDataRequestTimerTick() {
  if (ticking_) return;
  ticking_ = true;
  struct Reset {
    bool& f;
    ~Reset() { f = false; }
  } reset{ticking_};
  const std::int64_t now = plat::MonoMs();
  if (!PollingAllowed()) return;
  const int turn = TurnTimeMs();
  const int interval = stattime::FastPollIntervalMs(turn);
  DataRequestTimer->setInterval(interval);
  RcvrRequestTable* table = Requests();
  if (!Parser() || !table) return;
  const double limit = stattime::StalenessLimitS(interval, turn, Baud());
  auto handler = [this](RcvrMsgId i, int ok) { HandleTrackingReply(i, ok); };
  std::int64_t stamp = CopyRcvrReply(*table, kMsgChs, chs_);
  if (stamp != -1 && stattime::AgeS(now, stamp) < limit) {
    if (grid_.ShowChannels(chs_)) Redraw();
  } else {
    RequestRcvrData(*table, this, kMsgChs, handler, 1, 4);
  }
  stamp = CopyRcvrReply(*table, kMsgSvi, svi_);
  if (stamp != -1 && stattime::AgeS(now, stamp) < limit) {
    if (grid_.ShowSatelliteInfo(svi_)) Redraw();
  } else {
    RequestRcvrData(*table, this, kMsgSvi, handler, 1, 4);
  }
}

void TRcvrTrackingStatWin::HandleTrackingReply(RcvrMsgId id, int ok) {
  RcvrRequestTable* table = Requests();
  if (!ok || !table || !Parser()) return;
  if (id == kMsgChs) {
    CopyRcvrReply(*table, id, chs_);
    RefreshRcvrType();
    busy_ = true;
    if (grid_.ShowChannels(chs_)) Redraw();
    busy_ = false;
  } else if (id == kMsgSvi) {
    CopyRcvrReply(*table, id, svi_);
    RefreshRcvrType();
    busy_ = true;
    if (grid_.ShowSatelliteInfo(svi_)) Redraw();
    busy_ = false;
  }
}

void TRcvrTrackingStatWin::Redraw() {
  if (Greyed()) return;
  for (int ch = 0; ch < trkstat::kChannels; ++ch) {
    const trkstat::Row& row = grid_.Values(ch);
    const trkstat::RowColour colour = trkstat::C_TrackingGrid::Colour(row);
    if (colour != rowColour_[ch]) {
      const char* c = colour == trkstat::kGrey ? "grey" : colour == trkstat::kRed ? "red" : "black";
      for (int col = 1; col < trkstat::kColumns; ++col) Colour(cells_[ch][col], c);
      Colour(cells_[ch][0], colour == trkstat::kGrey ? "grey" : "blue");
      rowColour_[ch] = colour;
    }
    for (int col = 0; col < trkstat::kColumns; ++col)
      if (grid_.CellChanged(ch, col) || cells_[ch][col]->text().isEmpty() != trkstat::C_TrackingGrid::CellText(row, col).empty())
        cells_[ch][col]->setText(QString::fromStdString(trkstat::C_TrackingGrid::CellText(row, col)));
    grid_.MarkShown(ch);
  }
}
