#pragma once
// The tracking status window: the receiver's 12 channels as a grid of satellites, signal to
// noise ratios, loss-of-lock counts, elevation, azimuth, user range accuracy and health.
#include <QLabel>

#include "link/Rxdecrecs.h"
#include "link/Rxmsgid.h"
#include "receiver/Trkstat.h"
#include "receiver/ui/Statwin.h"

class TRcvrTrackingStatWin : public TStatusWinBase {
  Q_OBJECT
 public:
  TRcvrTrackingStatWin();
  void FormShow();
  void OnDataRequestTimerTick();
  void HandleTrackingReply(RcvrMsgId id, int ok);
  QLabel* Cell(int channel, int column) const { return cells_[channel][column]; }
  const trkstat::C_TrackingGrid& Grid() const { return grid_; }

 protected:
  void OnOpening() override { FormShow(); }
  void SetDataEnabled(bool on) override;

 private:
  void Redraw();
  trkstat::C_TrackingGrid grid_;
  QLabel* cells_[trkstat::kChannels][trkstat::kColumns];
  QLabel* titles_[trkstat::kColumns];
  trkstat::RowColour rowColour_[trkstat::kChannels];
  ChsReplyRec chs_{};
  SviReplyRec svi_{};
  bool ticking_ = false;
};
