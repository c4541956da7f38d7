#include "unpacker/ui/Outpthwn.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Utility.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Selctdir.h"
#include "unpacker/ui/Mainform.h"

TOutPathForm* OutPathForm = nullptr;

static const char* kNoPath = "The current output path does not exist.\nYou must set to a valid path before continuing.";

TOutPathForm::TOutPathForm(QWidget* parent) : TMenuHoldDialog(parent) {
  OutPathForm = this;
  setObjectName("OutPathForm");
  setWindowTitle("File Output Path");
  auto* lay = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  OutputPathEdit = new QLineEdit(this);
  OutputPathEdit->setReadOnly(true);
  OutPathBrowseButton = new QPushButton("&Browse ...", this);
  row->addWidget(OutputPathEdit);
  row->addWidget(OutPathBrowseButton);
  lay->addLayout(row);
  auto* b = new QHBoxLayout();
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  b->addStretch();
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  lay->addLayout(b);
  resize(520, 100);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  connect(OutPathBrowseButton, &QPushButton::clicked, this, [this] { OnOutPathBrowseButtonClick(); });
}

// The program is ending: nothing is given back to a main window that goes too.
TOutPathForm::~TOutPathForm() { DropHold(); }

void TOutPathForm::OnOpening() {
  // Minimising and restoring show the window again; only a real opening starts over.
  if (active_) return;
  active_ = true;
  OnFormShow();
  HoldUntilEnd([this] {
    active_ = false;
    OnFormClose();
  });
}

void TOutPathForm::OnFormShow() {
  if (!placed_ && parentWidget()) {
    placed_ = true;
    const QRect g = parentWidget()->geometry();
    move(g.left(), g.top() + 40);
  }
  path_ = Mainfrm ? QString::fromStdString(Mainfrm->Settings().outputPath) : QString();
  OutputPathEdit->setText(path_);
  if (!CheckDirectoryExists(path_.toStdString())) dlg::Message(this, kNoPath, "Ouput Path Error", dlg::Icon::Error);
  if (Mainfrm) Mainfrm->DisableMenus();
}

void TOutPathForm::OnOutPathBrowseButtonClick() {
  if (!SelectDir) SelectDir = new TSelectDir(Mainfrm ? static_cast<QWidget*>(Mainfrm) : this);
  setEnabled(false);
  SelectDir->ShowSelectDirectory(
      this, "Select Output File Path",
      [this](bool accepted, const QString& path) {
        if (accepted && !path.isEmpty()) {
          path_ = path;
          OutputPathEdit->setText(path_);
        }
        setEnabled(true);
      },
      nullptr, path_);
}

void TOutPathForm::OnOKBtnClick() {
  if (CheckDirectoryExists(path_.toStdString()) && !path_.isEmpty()) {
    if (Mainfrm) Mainfrm->Settings().outputPath = path_.toStdString();
    close();
  } else {
    dlg::Message(this, kNoPath, "Ouput Path Error", dlg::Icon::Error);
  }
}

void TOutPathForm::OnCancelBtnClick() { close(); }

void TOutPathForm::OnFormClose() {
  if (Mainfrm) Mainfrm->EnableMenus();
}
