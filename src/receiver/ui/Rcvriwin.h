#pragma once
// The receiver information window (type, serial number, versions, options, files, memory,
// port, save and ring modes, clock) and the options pop-up that explains the options code.
#include "common/ui/Menudlg.h"
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "link/Rxdecrecs.h"
#include "link/Rxmsgid.h"
#include "receiver/Rcvrinfo.h"
#include "receiver/ui/Statwin.h"

class TRcvrOptStatWn : public QWidget {
  Q_OBJECT
 public:
  TRcvrOptStatWn();
  // Decodes the options code and shows the pop-up at (x, y), or at the cursor when either
  // is negative.
  void ShowOptions(int x, int y, const std::string& code);
  void OnFormShow();
  void OnFormClose();
  void OnShowItTimerTick();
  bool Checked(char letter) const;

  QLabel *OptionsPanel{}, *NumObsTypesLabel{};
  QTimer* ShowItTimer{};

 protected:
  void showEvent(QShowEvent* e) override;
  winutil::OpeningWatch opening_;  // a restore of the minimised program is no opening
  void hideEvent(QHideEvent* e) override;

 private:
  QLabel* images_[rcvrinfo::kOptionRows]{};
  bool checked_[rcvrinfo::kOptionRows] = {};
  int top_ = -1, left_ = -1;
};

class TRcvrInfoWin : public TStatusWinBase {
  Q_OBJECT
 public:
  explicit TRcvrInfoWin(TRcvrOptStatWn* options);
  void OnFormShow();
  void OnDataRequestTimerTick();
  void OnFormMouseMove(const QPoint& globalPos);
  void OnOptionsEditMouseMove();

  void HandleGisReply(RcvrMsgId id, int ok);
  void HandleFrmReply(RcvrMsgId id, int ok);
  void HandleSavReply(RcvrMsgId id, int ok);
  void HandleExtReply(RcvrMsgId id, int ok);
  void HandleUtsReply(RcvrMsgId id, int ok);
  void ShowGisData();

  QLineEdit *RecvrTypeEdit{}, *RecvrSNEdit{}, *NavSwEdit{}, *ChanSwEdit{}, *RcvrConfigEdit{},
      *OptionsEdit{}, *TrackingModeEdit{}, *NumFilesEdit{}, *FreeMemEdit{}, *PortEdit{},
      *CommSpeedEdit{}, *SaveModeEdit{}, *RingModeEdit{}, *IntExtClockEdit{}, *ExtFreqEdit{},
      *IntClkSteerEdit{};

 protected:
  void OnOpening() override { OnFormShow(); }
  bool eventFilter(QObject* o, QEvent* e) override;
  void SetDataEnabled(bool on) override;

 private:
  void ShowClockState();
  void SetClockFieldsEnabled(bool on);
  TRcvrOptStatWn* options_{};
  bool ticking_ = false;
  bool extReceived_ = false, utsReceived_ = false, gisReceived_ = false;
  bool armed_ = true, clockOptions_ = true;
  QPoint lastMouse_{-1, -1};
  GisReplyRec gis_{}, prevGis_{};
  FrmReplyRec frm_{};
  SavReplyRec sav_{};
  UtsReplyRec uts_{};
  ExtReplyRec ext_{};
  QWidget* trackingLabel_ = nullptr;
};

// The tick counters outlive the window.
rcvrinfo::TickCounters& RcvrInfoTickCounters();
