#include "batch/ui/Pstcdwin.h"

#include <QCheckBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QToolButton>

#include "batch/Batchset.h"
#include "batch/ui/Mainform.h"

namespace drelk {

PostCmdWindowSetup PostCnvtCmdWindowSetup(TMainfrm* main) {
  PostCmdWindowSetup s;
  s.word = "Post-Convert";
  s.printTitle = "DRELK -- Post-Convert Commands";
  s.count = [] { return static_cast<int>(GetNumPostDldCmd()); };
  s.get = [](int i) { return GetPostCommand(i); };
  s.setCount = [](int n) { SetNumPostDldCmd(n); };
  s.set = [](int i, const PostCommandRec& r) { SetPostCommand(i, r); };
  s.viewOnly = [main] { return main && main->ProcessingActive(); };
  return s;
}

TPostCnvtCmdWin::TPostCnvtCmdWin(C_PostCmdMgr& mgr, PostCmdWindowSetup setup, QWidget* parent)
    : TPostDnldCmdWin(mgr, std::move(setup), parent) {
  setObjectName("PostCnvtCmdWin");
  EnableCmdsCheckBox = new QCheckBox("Enable Post-Session Commands", this);
  EnableCmdsCheckBox->setObjectName("EnableCmdsCheckBox");
  EnableCmdsCheckBox->setToolTip("Select to enable the post-session command feature");
  connect(EnableCmdsCheckBox, &QCheckBox::clicked, this, &TPostCnvtCmdWin::OnEnableCmdsCheckBoxClick);
  // OK stores the switch beside the list, so it takes the shared OK's place.
  disconnect(OKBtn, &QPushButton::clicked, nullptr, nullptr);
  connect(OKBtn, &QPushButton::clicked, this, &TPostCnvtCmdWin::OnOKBtnClick);
  // The shared grid refreshes itself only from controls that the switch's rule has
  // disabled or in the shared modes, so the rule is applied after each of this
  // window's own refreshes.
  PlaceSwitch();
}

void TPostCnvtCmdWin::PlaceSwitch() {
  // Above the grid: the grid gives up one row of its height.
  const QRect g = CmdGrid->geometry();
  EnableCmdsCheckBox->setGeometry(8, 32, 300, 22);
  if (g.top() < 58) CmdGrid->setGeometry(g.left(), 58, g.width(), g.height() - (58 - g.top()));
}

void TPostCnvtCmdWin::resizeEvent(QResizeEvent* e) {
  TPostDnldCmdWin::resizeEvent(e);
  PlaceSwitch();
}

void TPostCnvtCmdWin::OnOpening() {
  TPostDnldCmdWin::OnOpening();  // loads the working list and sets mode 1 or 2
  OnFormShow();
}

void TPostCnvtCmdWin::OnFormShow() {
  switchOn_ = GetEnablePostCnvtCmd() != 0;
  EnableCmdsCheckBox->setChecked(switchOn_);
  ApplySwitchMode();
}

void TPostCnvtCmdWin::OnEnableCmdsCheckBoxClick() {
  switchOn_ = EnableCmdsCheckBox->isChecked();
  RefreshGrid();
  ApplySwitchMode();
}

void TPostCnvtCmdWin::ApplySwitchMode() {
  ApplyMode();
  switch (Mode()) {
    case 1:
      EnableCmdsCheckBox->setEnabled(false);
      break;
    case 2:
      EnableCmdsCheckBox->setEnabled(true);
      CmdGrid->setEnabled(switchOn_);
      if (!switchOn_) {
        for (QPushButton* b : {NewBtn, EditBtn, CopyBtn, DeleteBtn, ImportBtn, ExportBtn}) b->setEnabled(false);
        CmdGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
      }
      break;
    default:
      break;
  }
  if (Mode() != 2) CmdGrid->setEnabled(true);
}

void TPostCnvtCmdWin::OnOKBtnClick() {
  // An empty list cannot be switched on.
  SetEnablePostCnvtCmd(WorkingList().count > 0 && switchOn_ ? 1 : 0);
  TPostDnldCmdWin::OnOKBtnClick();
}

}  // namespace drelk
