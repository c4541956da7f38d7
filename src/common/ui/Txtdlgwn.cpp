#include "common/ui/Txtdlgwn.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/ui/Winutil.h"

TPromptDialog* PromptDialog = nullptr;

namespace {
bool g_enterMovesFocus = true;
}

void TPromptDialog::SetEnterMovesFocus(bool on) { g_enterMovesFocus = on; }

TPromptDialog::TPromptDialog(QWidget* parent)
    : TMenuHoldDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("PromptDialog");
  setWindowTitle("PromptDialog");
  QFont f(winutil::ProportionalFontFamily(), 10);
  f.setBold(true);
  setFont(f);
  setFixedSize(380, 130);
  DialogLabel = new QLabel(this);
  DialogLabel->setGeometry(12, 10, 356, 20);
  EditField = new QLineEdit(this);
  EditField->setObjectName("EditField");
  EditField->setGeometry(12, 36, 356, 24);
  EditField->setMaxLength(kMaxResult);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  OKBtn->setAutoDefault(false);
  OKBtn->setGeometry(100, 88, 75, 25);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setGeometry(193, 88, 75, 25);
  Image1 = new QLabel(this);
  Image1->setGeometry(344, 100, 24, 24);
  connect(OKBtn, &QPushButton::clicked, this, &TPromptDialog::OnOKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TPromptDialog::OnCancelBtnClick);
}

// Its give-back calls back with this window's own fields, gone before the base would run it.
TPromptDialog::~TPromptDialog() { DropHold(); }

void TPromptDialog::ShowPromptDialog(void* context, const QString& caption,
                                     CloseCallback closeCallback, ShowCallback showCallback,
                                     const QString& labelText) {
  if (!context) return;
  // Asked again while it shows: the first asker hears an empty answer first.
  result_.clear();
  // However the dialog ends (OK, Cancel, Escape, its close box), the asker hears, once.
  HoldUntilEnd([this, context, cb = std::move(closeCallback)] {
    if (cb) cb(context, result_);
  });
  context_ = context;
  setWindowTitle(caption);
  DialogLabel->setText(labelText);
  EditField->setText(result_);
  show_ = std::move(showCallback);
  show();
}

void TPromptDialog::OnOpening() {
  winutil::CentreOver(this, parentWidget());
  EditField->setFocus();
  if (show_) show_(context_);
}

void TPromptDialog::OnOKBtnClick() {
  QString t = EditField->text();
  while (t.endsWith(' ')) t.chop(1);
  result_ = t.left(kMaxResult);
  accept();
}

void TPromptDialog::OnCancelBtnClick() { reject(); }

// Cancel, Escape and the close box: an empty answer.
void TPromptDialog::reject() {
  result_.clear();
  TMenuHoldDialog::reject();
}

void TPromptDialog::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && EditField->hasFocus()) {
    if (g_enterMovesFocus) focusNextChild();
    e->accept();  // swallowed either way: Enter in the edit does not press OK
    return;
  }
  TMenuHoldDialog::keyPressEvent(e);
}
