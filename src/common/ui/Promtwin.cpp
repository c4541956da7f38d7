#include "common/ui/Promtwin.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "common/ui/Hostsvc.h"
#include "common/ui/Winutil.h"

TPromptForm* PromptForm = nullptr;

namespace {
bool g_alwaysCallBack = false;

// Upper-cases what is typed, as an edit with upper-case character casing does.
class UpperValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};
}  // namespace

void TPromptForm::SetAlwaysCallBack(bool on) { g_alwaysCallBack = on; }

TPromptForm::TPromptForm(QWidget* parent)
    : TMenuHoldDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("PromptForm");
  setWindowTitle("PromptForm");
  QFont f(winutil::ProportionalFontFamily(), 10);
  f.setBold(true);
  setFont(f);
  PromptLabel1 = new QLabel(this);
  PromptLabel2 = new QLabel(this);
  PromptLabel3 = new QLabel(this);
  for (QLabel* l : {PromptLabel1, PromptLabel2, PromptLabel3}) l->move(12, 8);
  PromptEdit = new QLineEdit(this);
  PromptEdit->setObjectName("PromptEdit");
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  OKBtn->resize(75, 25);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setToolTip("Push to cancel operation");
  CancelBtn->resize(75, 25);
  LogoImage = new QLabel(this);
  LogoImage->resize(24, 24);
  connect(OKBtn, &QPushButton::clicked, this, &TPromptForm::OnOKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TPromptForm::OnCancelBtnClick);
  connect(PromptEdit, &QLineEdit::returnPressed, this, &TPromptForm::OnOKBtnClick);
}

// Its give-back calls back with this window's own fields, gone before the base would run it.
TPromptForm::~TPromptForm() { DropHold(); }

QString TPromptForm::Text() const { return PromptEdit->text(); }

void TPromptForm::ShowPrompt(QWidget* owner, Callback callback, bool upperCase, int maxLength,
                             const QString& initialText, const QString& line3,
                             const QString& line2, const QString& line1, const QString& caption) {
  // Asked again while it shows: the first asker hears "cancelled" first.
  result_ = ResultCancel;
  // However the prompt ends (OK, Enter, Cancel, Escape, its close box), its owner gets its
  // input back and the callback hears the answer, once.
  HoldUntilEnd([this, o = QPointer<QWidget>(owner), cb = std::move(callback)] {
    if (!g_alwaysCallBack && host::Current().Closing()) return;
    if (o) o->setEnabled(true);
    if (cb) cb(*this);
  });
  owner_ = owner;
  // Over a window that stays on top (the RINEX site table window) the prompt must too, or the
  // window manager keeps it under the window it disables.
  if (!isVisible())
    setWindowFlag(Qt::WindowStaysOnTopHint,
                  owner_ && owner_->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  if (owner_) owner_->setEnabled(false);
  // A prompt made as a child of its owner is disabled with it; as a window of its own it
  // may be enabled again while its owner stays disabled.
  setEnabled(true);
  delete PromptEdit->validator();
  PromptEdit->setValidator(upperCase ? new UpperValidator(PromptEdit) : nullptr);
  setWindowTitle(caption);

  // The edit is as wide as maxLength of the widest letters.
  const QFontMetrics fm(PromptLabel1->font());
  QString probe;
  for (int i = 0; i < maxLength; ++i) probe += (i % 2 == 0) ? 'W' : 'T';
  PromptEdit->resize(fm.horizontalAdvance(probe) + 10, PromptEdit->sizeHint().height());
  PromptEdit->setMaxLength(std::max(maxLength, 1));
  PromptEdit->setText(upperCase ? initialText.toUpper() : initialText);

  int width = 389;
  auto widen = [&](QWidget* w) { width = std::max(width, w->x() + w->width() + 10); };
  PromptLabel1->setText(line1);
  PromptLabel1->adjustSize();
  PromptLabel1->show();
  widen(PromptLabel1);
  int editTop = PromptLabel1->y() + PromptLabel1->height() + 8;
  PromptLabel2->hide();
  PromptLabel3->hide();
  if (!line2.isEmpty()) {
    PromptLabel2->setText(line2);
    PromptLabel2->adjustSize();
    PromptLabel2->move(12, editTop);
    PromptLabel2->show();
    widen(PromptLabel2);
    editTop = PromptLabel2->y() + PromptLabel2->height() + 8;
    if (!line3.isEmpty()) {
      PromptLabel3->setText(line3);
      PromptLabel3->adjustSize();
      PromptLabel3->move(12, editTop);
      PromptLabel3->show();
      widen(PromptLabel3);
      editTop = PromptLabel3->y() + PromptLabel3->height() + 8;
    }
  }
  PromptEdit->move(12, editTop);
  widen(PromptEdit);

  const int height = editTop + PromptEdit->height() + 2 * OKBtn->height() + 38;
  setFixedSize(width, height);
  const int okTop = height - 90 + OKBtn->height();  // the design's 90 counts the frame
  const int pair = OKBtn->width() + 18 + CancelBtn->width();
  OKBtn->move((width - pair) / 2, std::min(okTop, height - OKBtn->height() - 8));
  CancelBtn->move(OKBtn->x() + OKBtn->width() + 18, OKBtn->y());
  LogoImage->move(width - LogoImage->width() - 6, height - LogoImage->height() - 2);
  show();
}

void TPromptForm::OnOpening() {
  winutil::CentreOver(this, owner_);
  winutil::KeepOnScreen(this);
  PromptEdit->setFocus();
}

void TPromptForm::OnOKBtnClick() {
  result_ = ResultOk;
  accept();
}

void TPromptForm::OnCancelBtnClick() { reject(); }

// Cancel, Escape and the close box.
void TPromptForm::reject() {
  result_ = ResultCancel;
  TMenuHoldDialog::reject();
}
