#include "transfer/ui/Renamwin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"

TRFileRenameWin* RFileRenameWin = nullptr;

namespace {
class Upper : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& s, int&) const override {
    s = s.toUpper();
    return Acceptable;
  }
};
bool SiteChar(QChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c.isDigit() || QString("_#&-()").contains(c);
}
bool Alnum(QChar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
}  // namespace

TRFileRenameWin::TRFileRenameWin(QWidget* parent)
    : TMenuHoldDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("RFileRenameWin");
  setWindowTitle("Rename Output U-File");
  auto* f = new QFormLayout(this);
  CurrentNameEdit = new QLineEdit(this);
  NewNameEdit = new QLineEdit(this);
  for (QLineEdit* e : {CurrentNameEdit, NewNameEdit}) {
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
  }
  SiteEdit = new QLineEdit(this);
  SiteEdit->setMaxLength(4);
  SessionEdit = new QLineEdit(this);
  SessionEdit->setMaxLength(1);
  YearEdit = new QLineEdit(this);
  YearEdit->setMaxLength(2);
  DayEdit = new QLineEdit(this);
  DayEdit->setMaxLength(3);
  for (QLineEdit* e : {SiteEdit, SessionEdit}) e->setValidator(new Upper(e));
  for (QLineEdit* e : {SiteEdit, SessionEdit, YearEdit, DayEdit}) e->installEventFilter(this);
  f->addRow("Current Name:", CurrentNameEdit);
  f->addRow("New Name:", NewNameEdit);
  f->addRow("Site Name:", SiteEdit);
  f->addRow("Session Code:", SessionEdit);
  f->addRow("Year:", YearEdit);
  f->addRow("Day of Year:", DayEdit);
  OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  f->addRow(OKBtn, CancelBtn);
  connect(OKBtn, &QPushButton::clicked, this, &TRFileRenameWin::OnOKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TRFileRenameWin::OnCancelBtnClick);
}

void TRFileRenameWin::ShowRename(const QString& name, QChar firstLetter, Validate validate, Result result) {
  first_ = firstLetter;
  site_ = name.mid(1, 4);
  session_ = name.size() > 5 ? name[5] : QChar('A');
  year_ = name.mid(6, 2);
  day_ = name.mid(9).toInt();
  validate_ = std::move(validate);
  result_ = std::move(result);
  CurrentNameEdit->setText(name);
  SiteEdit->setText(site_);
  SessionEdit->setText(QString(session_));
  YearEdit->setText(year_);
  DayEdit->setText(QString::number(day_));
  Rebuild();
  answered_ = false;
  // Escape and the close box end it without a word from OK or Cancel: the caller still hears no.
  HoldUntilEnd([this] {
    if (answered_ || !result_ || host::Current().Closing()) return;
    answered_ = true;
    result_(false, NewName());
  });
  show();
}

QString TRFileRenameWin::NewName() const {
  return QString("%1%2%3%4.%5").arg(first_).arg(site_).arg(session_).arg(year_).arg(day_, 3, 10, QChar('0'));
}

void TRFileRenameWin::Rebuild() { NewNameEdit->setText(NewName()); }

bool TRFileRenameWin::Refuse(QLineEdit* edit, const QString& text) {
  dlg::Message(this, text, "Data Entry Error", dlg::Icon::Error);
  edit->setFocus();
  return false;
}

bool TRFileRenameWin::OnSiteEditExit() {
  const QString s = SiteEdit->text().left(10);
  if (s.size() != 4) return Refuse(SiteEdit, "The site name must be exactly 4 characters.\n");
  for (QChar c : s)
    if (!SiteChar(c))
      return Refuse(SiteEdit,
                    "The site name contains an illegal character.\nLegal characters are 'A' to 'Z', '0' to "
                    "'9',\nthe underscore character (i.e., '_'), '#',\n'&', '-', '(', and ')'.");
  site_ = s.toUpper();
  Rebuild();
  return true;
}

bool TRFileRenameWin::OnSessionEditExit() {
  const QString s = SessionEdit->text();
  if (s.isEmpty() || !(Alnum(s[0]) || s[0] == '_'))
    return Refuse(SessionEdit,
                  "Illegal character for the session code.\nLegal characters are 'A' to 'Z', '0' to '9',\nor "
                  "the underscore character (i.e., '_').");
  session_ = s[0].toUpper();
  Rebuild();
  return true;
}

bool TRFileRenameWin::OnYearEditExit() {
  const QString s = YearEdit->text();
  if (s.size() < 2 || !Alnum(s[0]) || !s[1].isDigit()) return Refuse(YearEdit, "Illegal value entered for the year.");
  year_ = s.left(2);
  YearEdit->setText(year_);
  Rebuild();
  return true;
}

bool TRFileRenameWin::OnDayEditExit() {
  bool ok = false;
  const int d = DayEdit->text().trimmed().toInt(&ok);
  if (!ok || d < 0 || d > 366) return Refuse(DayEdit, "Illegal value entered for the day of year.");
  day_ = d;
  Rebuild();
  return true;
}

bool TRFileRenameWin::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      focusNextChild();
      return true;
    }
  }
  if (e->type() == QEvent::FocusOut) {
    // Leaving an edit for Cancel skips its check.
    QWidget* next = QApplication::focusWidget();
    if (next != CancelBtn) {
      if (o == SiteEdit) OnSiteEditExit();
      if (o == SessionEdit) OnSessionEditExit();
      if (o == YearEdit) OnYearEditExit();
      if (o == DayEdit) OnDayEditExit();
    }
  }
  return TMenuHoldDialog::eventFilter(o, e);
}

void TRFileRenameWin::OnOKBtnClick() {
  if (!OnSiteEditExit() || !OnSessionEditExit() || !OnYearEditExit() || !OnDayEditExit()) return;
  const QString name = NewName();
  if (validate_) {
    QString path;
    const int r = validate_(name, path);
    if (r == 1) {
      dlg::Message(this, QString("The specified output file already exists:\n   %1\n\nYou should change the name.\n").arg(path),
                   "Specified Disk File Exists", dlg::Icon::Error);
      return;
    }
    if (r == 2) {
      dlg::Message(this,
                   QString("There is a at least one duplicate for the file %1\nin the current list of files to be "
                           "downloaded.\n\nYou should change the name.\n").arg(name),
                   "Duplicate File Names", dlg::Icon::Error);
      return;
    }
  }
  answered_ = true;
  if (result_) result_(true, name);
  close();
}

void TRFileRenameWin::OnCancelBtnClick() {
  answered_ = true;
  if (result_) result_(false, NewName());
  close();
}

// Its give-back reads this window's own fields, gone before the base would run it.
TRFileRenameWin::~TRFileRenameWin() { DropHold(); }
