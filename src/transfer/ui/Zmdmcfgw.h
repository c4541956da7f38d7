#pragma once
// The ZModem settings dialog: the eight ZMODEM_PARMS values, with the upload column alone
// (mode 0, from the firmware upload), the download column alone (1) or both (2). Each edit
// is checked when the focus leaves it, unless it goes to Cancel.
#include <QPointer>
#include <array>

#include "common/ui/Menudlg.h"

#include "manager/Settings.h"
#include "transfer/Zmdmcfg.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Takes its caller's input while it shows; gives it back however it ends.
class TZMdmCnfgWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TZMdmCnfgWin(QWidget* parent = nullptr);
  ~TZMdmCnfgWin() override;

  enum Mode { kUploadOnly = 0, kDownloadOnly = 1, kAll = 2 };
  void Open(QWidget* caller, int mode);

  void OnFormShow();
  void FillEdits();
  // The check of one edit when the focus leaves it (not to Cancel); false: refused, the
  // focus is back on the edit (or on the inter-frame edit for the order rule).
  bool OnEditExit(zmcfg::Field f);
  void OnZmUpRecovCheckBoxClick();
  void OnOKBtnClick();
  void OnCancelBtnClick();

  const ZmodemParmsRec& WorkingCopy() const { return v_; }
  int Mode() const { return mode_; }
  QLineEdit* Edit(zmcfg::Field f) const { return edits_[f]; }

  QGroupBox* ProtocolGrpBox;
  QLabel *DnldLabel, *UpldLabel, *ZmBlkSizeLabel, *ProtConsecErrLabel, *ZmStartTimeOutLabel,
      *ZmFrameTimeoutLabel, *ZmCmdTimeoutLabel, *LogoImage;
  QLineEdit *ZMDnBlkSizeEdit, *ZMDnWinSizeEdit, *ZMUpBlkSizeEdit, *ZMUpWinSizeEdit,
      *ZmStartTimeOutEdit, *ZmFrameTimeoutEdit, *ZmCmdTimeoutEdit;
  QCheckBox* ZmUpRecovCheckBox;
  QPushButton *OKBtn, *CancelBtn;

 protected:
  void OnOpening() override;

 private:
  void OnFocusChanged(QWidget* old, QWidget* now);
  std::array<QLineEdit*, zmcfg::kFieldCount> edits_{};
  QPointer<QWidget> caller_;
  int mode_ = kAll;
  ZmodemParmsRec v_;
  bool checking_ = false;
};

extern TZMdmCnfgWin* ZMdmCnfgWin;
