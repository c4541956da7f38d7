#pragma once
// The two position status windows: the receiver's latest position and epoch time, its fixed
// reference position and its site name, in ECEF (TEcefPosWin) or geodetic form (TGeodPosWin).
#include <QLabel>
#include <QMenu>

#include "link/Rxdecrecs.h"
#include "link/Rxmsgid.h"
#include "receiver/ui/Statwin.h"

class TPosStatWinBase : public TStatusWinBase {
  Q_OBJECT
 public:
  void OnFormShow();
  void OnDataRequestTimerTick();
  void OnSpcCopyCompPosMenuItemClick();
  void OnSpcCopyRefPosMenuItemClick();
  // The reply callback of the unit (id, ok).
  void OnReply(RcvrMsgId id, int ok);

  QLabel *GPSTimeShowLabel, *GMTTimeShowLabel, *EpochTilleLabel, *NumSatsShowLabel,
      *CountShowLabel, *PDOPShowLabel, *HDOPShowLabel, *VDOPShowLabel, *TDOPShowLabel,
      *COGShowLabel, *SOGShowLabel, *SiteNameShowLabel;
  QAction *SpcCopyCompPosMenuItem, *SpcCopyRefPosMenuItem;
  QMenu *CompPosPopupMenu, *RefPosPopupMenu;

  void InitDisplayState();
  void DisableDataLabels() { SetDataEnabled(false); }
  void EnableDataLabels() { SetDataEnabled(true); }
  void ShowNoData();
  void ShowEpochPosition();
  void ShowReferencePosition();
  void ShowSiteName();

 protected:
  TPosStatWinBase(const char* className, const char* caption, int w, int h,
                  WindowPlacementRec (*get)(), void (*set)(const WindowPlacementRec&));
  // The panels of each window.
  virtual void ShowPositionValues(const PosReplyRec& pos) = 0;
  virtual void ShowReferenceValues(const RtlReplyRec& rtl) = 0;
  virtual void ShowNoPositions() = 0;
  QWidget* BuildCommonRows(QWidget* panel, int row);
  void OnOpening() override { OnFormShow(); }
  void contextMenuEvent(QContextMenuEvent* e) override;

  GisReplyRec gis_{}, shownGis_{};
  PosReplyRec pos_{}, shownPos_{};
  RtlReplyRec rtl_{}, shownRtl_{};
  bool anyPos_ = false, anyRtl_ = false, anyGis_ = false;
  double comp_[3] = {0, 0, 0}, ref_[3] = {0, 0, 0};
  QWidget *epochPanel_ = nullptr, *refPanel_ = nullptr;
  bool ticking_ = false;
};

class TEcefPosWin : public TPosStatWinBase {
  Q_OBJECT
 public:
  TEcefPosWin();
  QLabel *XShowLabel, *YShowLabel, *ZShowLabel, *SXShowLabel, *SYShowLabel, *SZShowLabel;

 protected:
  void ShowPositionValues(const PosReplyRec& pos) override;
  void ShowReferenceValues(const RtlReplyRec& rtl) override;
  void ShowNoPositions() override;
};

class TGeodPosWin : public TPosStatWinBase {
  Q_OBJECT
 public:
  TGeodPosWin();
  struct AngleRow {
    QLabel *decimal, *deg, *min, *sec;
  };
  AngleRow Lat, ELon, WLon, SLat, SELon, SWLon;
  QLabel *EHtShowLabel, *SEHtShowLabel;

 protected:
  void ShowPositionValues(const PosReplyRec& pos) override;
  void ShowReferenceValues(const RtlReplyRec& rtl) override;
  void ShowNoPositions() override;
};
