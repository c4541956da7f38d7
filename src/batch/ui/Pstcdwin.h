#pragma once
// Drelk's post-convert command list: the shared list window with the on/off switch of
// the post-convert commands above its grid. The switch is a working copy, stored on OK;
// while it is off the list can be looked at but not edited.
#include "transfer/ui/Pstcdwin.h"

class QCheckBox;

namespace drelk {

class TMainfrm;

// The shared list window in Drelk's words, on Drelk's command list; view only while the
// main window's processing is started.
PostCmdWindowSetup PostCnvtCmdWindowSetup(TMainfrm* main);

class TPostCnvtCmdWin : public TPostDnldCmdWin {
  Q_OBJECT
 public:
  TPostCnvtCmdWin(C_PostCmdMgr& mgr, PostCmdWindowSetup setup, QWidget* parent = nullptr);

  void OnFormShow();
  void OnEnableCmdsCheckBoxClick();
  void OnOKBtnClick();
  // The shared modes, and in mode 2 the switch's rule for the grid and the list buttons.
  void ApplySwitchMode();
  bool SwitchOn() const { return switchOn_; }

  QCheckBox* EnableCmdsCheckBox;

 protected:
  void OnOpening() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void PlaceSwitch();
  bool switchOn_ = false;
};

}  // namespace drelk
