#pragma once
// The RTCM status window: the receiver's RTCM mode (RTL) and a rover's differential state
// (DFO), and on twelve pages the newest `$GPMSG` message of each type, with the receiver's
// `$GPMSG` output switched on while the window is open and the function is on.
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "common/Utility.h"
#include "link/Rxdecrecs.h"
#include "link/Rxmsgid.h"
#include "receiver/Rtcmpage.h"
#include "receiver/ui/Statwin.h"

class QGroupBox;

class TRTCMStatWin : public TStatusWinBase {
  Q_OBJECT
 public:
  enum RtcmPollState { kStart = 0, kReadMode = 1, kWaitMode = 2, kPollRemote = 3, kWatchBase = 4 };
  struct RtcmStatusState {
    std::uint8_t mode = 0;  // 0 Off, 1 Base, 2 Remote
    std::uint8_t sync = 0;
    std::uint16_t stationId = 0;
    std::int16_t age = 0;
    float quality = 0;
  };
  struct PositionFields {
    QLineEdit *nLatDec, *eLonDec, *wLonDec, *height;
    QLineEdit *nLatDeg, *nLatMin, *nLatSec, *eLonDeg, *eLonMin, *eLonSec, *wLonDeg, *wLonMin,
        *wLonSec;
    QLineEdit *x, *y, *z;
  };
  // The controls of one message page.
  struct TypePage {
    int type = 0;
    QWidget* sheet = nullptr;
    QLineEdit *time = nullptr, *staId = nullptr, *health = nullptr, *zCnt = nullptr,
              *seqNu = nullptr;
    std::vector<QWidget*> controls;  // every label, field, panel and grid of the page
    // Types 1, 2, 9: PRN, PRC, RRC, IODE, UDRE panels per column.
    std::vector<std::array<QLabel*, 5>> columns;
    PositionFields pos{};  // types 3 and 22 (corrected position)
    QLineEdit* msg = nullptr;  // type 16
    QTableWidget* grid = nullptr;  // types 18..21
    QLineEdit *dX = nullptr, *dY = nullptr, *dZ = nullptr, *dNorth = nullptr, *dEast = nullptr,
              *dHeight = nullptr;  // type 22
  };

  TRTCMStatWin();

  void OnFormShow();
  void OnFormClose();
  void OnDataRequestTimerTick();
  void OnRtlReply(RcvrMsgId msgId, int ok);
  void OnDfoReply(RcvrMsgId msgId, int ok);
  void TakeRtlState();
  void TakeDfoState();
  void ClearAllFields();
  void UpdateAllFields();
  void DisableAllFields();
  void EnableAllFields();
  void EnableBaseFields();
  void EnableRemoteFields();
  void EnableOffFields();

  void InitTypePage(int type);
  void EnableTypePage(int type, bool enabled);
  void ClearTypePage(int type);
  void ShowTypePage(int type);

  int PollState() const { return pollState_; }
  bool OutputOn() const { return outputOn_; }
  const RtcmStatusState& Status() const { return status_; }
  TypePage& Page(int type);

  QLabel *RTCMModeLabel, *TypeLabel, *StaIdLabel, *RefHealthLabel, *SeqNuLabel, *ZCntLabel,
      *AgeLabel, *QALabel;
  QLineEdit *RTCMModeEdit, *TypeEdit, *StaIdEdit, *RefHealthEdit, *SeqNuEdit, *SyncFlagEdit,
      *ZCntEdit, *AgeEdit, *QAEdit;
  QTabWidget* RTCMPageControl;

 protected:
  void OnOpening() override { OnFormShow(); }
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void SetDataEnabled(bool on) override;

 private:
  void BuildHeader(QWidget* panel);
  QWidget* BuildPage(int type);
  void BuildCorrectionBody(TypePage& p, QWidget* sheet, int columns);
  PositionFields BuildPositionFields(TypePage& p, QWidget* box, const char* prefix, int row0);
  void ShowPosition(const PositionFields& f, const rtcmpage::PositionText& t);
  void ShowGrid(TypePage& p, const std::vector<rtcmpage::GridRow>& rows, int count);
  void ShowBody(int type);
  void TurnOutputOn();
  void SetValuePanel(QLabel* l, const std::string& text, bool negative);
  void ApplyModePattern();
  void SetHeaderEnabled(bool on, bool baseOnly, bool offOnly);

  std::array<TypePage, 23> pages_{};
  int pollState_ = kStart;
  RtlReplyRec rtl_{};
  DfoReplyRec dfo_{};
  int rtlState_ = -1, dfoState_ = -1;
  RtcmStatusState status_{};
  // Copies of the parser's records with the stamp each was taken at (-1 none shown).
  RtcmCorrectionRec c1_{}, c2_{}, c9_{};
  RtcmStationRec c3_{};
  RtcmMsgHeaderRec c6_{}, c15_{};
  RtcmTextRec c16_{};
  RtcmPhaseRec c18_{}, c20_{};
  RtcmPseudorangesRec c19_{}, c21_{};
  RtcmStationDeltaRec c22_{};
  std::array<std::int64_t, 23> copyStamp_{};
  bool outputOn_ = false;
  bool ticking_ = false;
  bool suspended_ = false;
  bool updating_ = false;
  bool closing_ = false;
  IntervalTimerRec modeWatch_{};
  int designWidth_ = 640, designHeight_ = 480;
};
