#include "transfer/ui/Pstvewwn.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/ui/Hostsvc.h"
#include "transfer/ui/Pstedwin.h"

TPostDldCmdViewWin* PostDldCmdViewWin = nullptr;

TPostDldCmdViewWin::TPostDldCmdViewWin(TEditPostDnldCmdWin* editor, QString word, QWidget* parent)
    // A dialog, with a plain window's buttons: only a dialog is kept by the window manager in
    // front of the window that opened it.
    : TMenuHoldDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint |
                                  Qt::WindowCloseButtonHint),
      editor_(editor) {
  setObjectName("PostDldCmdViewWin");
  setWindowTitle(QString("View of a Translated Post-Download Command").replace("Post-Download", word));
  setMinimumSize(640, 480);
  auto* lay = new QVBoxLayout(this);
  OrigCmdLabel = new QLabel("Original Command (with Mnemonics):", this);
  OrigCmdMemo = new QPlainTextEdit(this);
  OrigCmdMemo->setObjectName("OrigCmdMemo");
  OrigCmdMemo->setReadOnly(true);
  TransCmdLabel = new QLabel("Example Command Translation:", this);
  TransCmdMemo = new QPlainTextEdit(this);
  TransCmdMemo->setObjectName("TransCmdMemo");
  TransCmdMemo->setReadOnly(true);
  OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setToolTip("Press when done viewing");
  lay->addWidget(OrigCmdLabel);
  lay->addWidget(OrigCmdMemo, 1);
  lay->addWidget(TransCmdLabel);
  lay->addWidget(TransCmdMemo, 1);
  lay->addWidget(OKBtn, 0, Qt::AlignLeft);
  connect(OKBtn, &QPushButton::clicked, this, &QWidget::close);
}

void TPostDldCmdViewWin::OnOpening() {
  HoldWindow(editor_);
  QString cmd, trans;
  if (editor_) editor_->GetTranslation(cmd, trans);
  OrigCmdMemo->setPlainText(cmd);
  TransCmdMemo->setPlainText(trans);
}
