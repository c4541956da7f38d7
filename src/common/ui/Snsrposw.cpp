#include "common/ui/Snsrposw.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/ui/Dialogs.h"
#include "common/ui/Winutil.h"
#include "platform/Numbers.h"

namespace fieldexit {

bool IsEnterKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool LeavesTowardsCheck(const QEvent* event, const QWidget* cancel) {
  if (event->type() != QEvent::FocusOut) return false;
  const Qt::FocusReason r = static_cast<const QFocusEvent*>(event)->reason();
  return r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason &&
         QApplication::focusWidget() != cancel;
}

}  // namespace fieldexit

std::optional<std::string> QtSpcClipboard::ReadText() {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return std::nullopt;
  const QMimeData* md = cb->mimeData();
  if (!md || !md->hasText()) return std::nullopt;
  const QByteArray bytes = md->text().toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool QtSpcClipboard::WriteText(const std::string& text) {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return false;
  const QString t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  cb->setText(t);
  return cb->text() == t;
}

namespace {

QString Ecef4(double v) { return QString::fromStdString(plat::FormatFixed(v, 4)); }

}  // namespace

TSensorPosWin::TSensorPosWin(cSpecialPaste* specialPaste, Variant variant, QWidget* parent)
    : TMenuHoldDialog(parent), specialPaste_(specialPaste), variant_(variant) {
  setObjectName(QStringLiteral("TSensorPosWin"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(caption_);
  BuildForm();
}

void TSensorPosWin::BuildForm() {
  auto edit = [&](const char* name, const char* hint, int maxLength) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(QString::fromLatin1(hint));
    if (maxLength > 0) e->setMaxLength(maxLength);
    // Every edit takes its text in upper case.
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      const QString up = t.toUpper();
      if (up != t) {
        const int c = e->cursorPosition();
        e->setText(up);
        e->setCursorPosition(c);
      }
    });
    return e;
  };
  auto label = [&](const char* name, const char* text) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };

  SiteDataGroup = new QGroupBox(variant_ == Variant::Converter
                                    ? QStringLiteral(" Approximate Position ")
                                    : QStringLiteral(" Coordinates "),
                                this);
  SiteDataGroup->setObjectName(QStringLiteral("SiteDataGroup"));

  NorthLatLabel = label("NorthLatLabel", "North Latitude:");
  EastLonLabel = label("EastLonLabel", "East Longitude:");
  WestLonLabel = label("WestLonLabel", "West Longitude:");
  ElipHtLabel = label("ElipHtLabel", "Ellipsoid Height:");
  RefNLatDecDeg = edit("RefNLatDecDeg", "(degrees) WGS-84 North Latitude", 15);
  RefELonDecDeg = edit("RefELonDecDeg", "(degrees) WGS-84 East Longitude", 15);
  RefWLonDecDeg = edit("RefWLonDecDeg", "(degrees) WGS-84 West Longitude", 15);
  ElipHtEdit = edit("ElipHtEdit", "(meters) WGS-84 Ellipsoidal Height", 0);
  RefNLatDeg = edit("RefNLatDeg", "(degrees) WGS-84 North Latitude", 3);
  RefNLatMin = edit("RefNLatMin", "(minutes) WGS-84 North Latitude", 4);
  RefNLatSec = edit("RefNLatSec", "(seconds) WGS-84 North Latitude", 11);
  RefELonDeg = edit("RefELonDeg", "(degrees) WGS-84 East Longitude", 4);
  RefELonMin = edit("RefELonMin", "(minutes) WGS-84 East Longitude", 4);
  RefELonSec = edit("RefELonSec", "(seconds) WGS-84 East Longitude", 11);
  RefWLonDeg = edit("RefWLonDeg", "(degrees) WGS-84 West Longitude", 4);
  RefWLonMin = edit("RefWLonMin", "(minutes) WGS-84 West Longitude", 4);
  RefWLonSec = edit("RefWLonSec", "(seconds) WGS-84 West Longitude", 11);
  EcefXLabel = label("EcefXLabel", "ECEF - X");
  EcefYLabel = label("EcefYLabel", "ECEF - Y");
  EcefZLabel = label("EcefZLabel", "ECEF - Z");
  RefPosXEdit = edit("RefPosXEdit", "(meters) WGS-84 ", 16);
  RefPosYEdit = edit("RefPosYEdit", "(meters) WGS-84 ", 16);
  RefPosZEdit = edit("RefPosZEdit", "(meters) WGS-84 ", 16);

  QLineEdit* order[kSnsrFieldCount] = {
      RefNLatDecDeg, RefELonDecDeg, RefWLonDecDeg, ElipHtEdit, RefNLatDeg, RefNLatMin,
      RefNLatSec,    RefELonDeg,    RefELonMin,    RefELonSec, RefWLonDeg, RefWLonMin,
      RefWLonSec,    RefPosXEdit,   RefPosYEdit,   RefPosZEdit};
  for (int i = 0; i < kSnsrFieldCount; ++i) {
    edits_[i] = order[i];
    order[i]->installEventFilter(this);
  }

  auto* g = new QGridLayout(SiteDataGroup);
  g->setHorizontalSpacing(6);
  QLabel* rowLabels[] = {NorthLatLabel, EastLonLabel, WestLonLabel};
  QLineEdit* decimal[] = {RefNLatDecDeg, RefELonDecDeg, RefWLonDecDeg};
  QLineEdit* dms[3][3] = {{RefNLatDeg, RefNLatMin, RefNLatSec},
                          {RefELonDeg, RefELonMin, RefELonSec},
                          {RefWLonDeg, RefWLonMin, RefWLonSec}};
  for (int r = 0; r < 3; ++r) {
    g->addWidget(rowLabels[r], r, 0);
    g->addWidget(decimal[r], r, 1);
    decimal[r]->setMinimumWidth(120);
    for (int c = 0; c < 3; ++c) g->addWidget(dms[r][c], r, 2 + c);
    dms[r][0]->setFixedWidth(44);
    dms[r][1]->setFixedWidth(36);
    dms[r][2]->setMinimumWidth(90);
  }
  g->addWidget(ElipHtLabel, 3, 0);
  g->addWidget(ElipHtEdit, 3, 1);
  QLabel* ecefLabels[] = {EcefXLabel, EcefYLabel, EcefZLabel};
  QLineEdit* ecef[] = {RefPosXEdit, RefPosYEdit, RefPosZEdit};
  for (int r = 0; r < 3; ++r) {
    g->addWidget(ecefLabels[r], 4 + r, 0);
    g->addWidget(ecef[r], 4 + r, 1, 1, 2);
  }

  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  OKBtn->setAutoDefault(false);
  CancelBtn->setAutoDefault(false);
  if (variant_ == Variant::Batch) {
    OKBtn->setToolTip(QStringLiteral("Push to accept changes"));
    CancelBtn->setToolTip(QStringLiteral("Push to cancel changes"));
  }
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* top = new QVBoxLayout(this);
  top->addWidget(SiteDataGroup);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);
  if (variant_ == Variant::Batch) setMinimumSize(sizeHint());

  QWidget* prev = nullptr;
  for (QLineEdit* e : order) {
    if (prev) setTabOrder(prev, e);
    prev = e;
  }
  setTabOrder(prev, OKBtn);
  setTabOrder(OKBtn, CancelBtn);

  SpecialPastePopupMenu = new QMenu(this);
  SpecialPastePopupMenu->setObjectName(QStringLiteral("SpecialPastePopupMenu"));
  SpecPosPasteMenuItem =
      SpecialPastePopupMenu->addAction(QStringLiteral("Special Paste (Full Position)"));
  SpecPosPasteMenuItem->setObjectName(QStringLiteral("SpecPosPasteMenuItem"));
  SpecialCopyFullPosition =
      SpecialPastePopupMenu->addAction(QStringLiteral("Special Copy (Full Position)"));
  SpecialCopyFullPosition->setObjectName(QStringLiteral("SpecialCopyFullPosition"));
  connect(SpecPosPasteMenuItem, &QAction::triggered, this, [this] { OnSpecPosPasteMenuItemClick(); });
  connect(SpecialCopyFullPosition, &QAction::triggered, this,
          [this] { OnSpecialCopyFullPositionClick(); });
  QList<QWidget*> menuHolders = findChildren<QWidget*>();
  menuHolders.append(this);
  for (QWidget* w : menuHolders) {
    if (w == SpecialPastePopupMenu) continue;
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& p) {
      SpecialPastePopupMenu->popup(w->mapToGlobal(p));
    });
  }
}

void TSensorPosWin::SetHost(QWidget* host, std::function<void()> afterOk) {
  host_ = host;
  afterOk_ = std::move(afterOk);
}

void TSensorPosWin::OpenForPosition(const QString& caption, double& x, double& y, double& z,
                                    QLineEdit* xEdit, QLineEdit* yEdit, QLineEdit* zEdit) {
  xStore_ = &x;
  yStore_ = &y;
  zStore_ = &z;
  xEdit_ = xEdit;
  yEdit_ = yEdit;
  zEdit_ = zEdit;
  model_.OpenFor(x, y, z);
  caption_ = caption.left(127);
}

void TSensorPosWin::OnOpening() {
  HoldUntilEnd([h = host_] {
    if (h) h->setEnabled(true);
  });
  if (host_) host_->setEnabled(false);
  if (QScreen* s = screen()) {
    const QRect area = s->availableGeometry();
    winutil::MoveFrameTo(this, area.center() - rect().center());
  }
  OnShowWin();
}

void TSensorPosWin::OnShowWin() {
  setWindowTitle(caption_);
  ShowPositionFields();
}

void TSensorPosWin::ShowPositionFields() {
  updating_ = true;
  const SnsrTexts& t = model_.Show();
  for (int i = 0; i < kSnsrFieldCount; ++i) edits_[i]->setText(QString::fromStdString(t[i]));
  updating_ = false;
}

SnsrTexts TSensorPosWin::EditTexts() const {
  SnsrTexts t;
  for (int i = 0; i < kSnsrFieldCount; ++i) t[i] = edits_[i]->text().toStdString();
  return t;
}

void TSensorPosWin::ShowError(const SnsrEntryError& e) {
  dlg::Message(this, QString::fromStdString(e.message), QString::fromLatin1(kSnsrErrorCaption),
               dlg::Icon::Error);
  QLineEdit* back = Edit(e.focus);
  back->setFocus(Qt::OtherFocusReason);
  back->selectAll();
}

bool TSensorPosWin::OnPosEditExit(SnsrField field) {
  if (updating_) return true;
  const SnsrTexts texts = EditTexts();
  if (!model_.GroupChanged(field, texts)) return true;
  if (auto err = model_.Enter(field, texts)) {
    ShowError(*err);
    return false;
  }
  ShowPositionFields();
  return true;
}

void TSensorPosWin::OnOkBtnClick() {
  // The field still being typed in counts as left (every other one was checked when the
  // focus left it).
  const SnsrTexts texts = EditTexts();
  for (SnsrField f : {SnsrField::NLatDec, SnsrField::ELonDec, SnsrField::WLonDec,
                      SnsrField::Height, SnsrField::NLatDeg, SnsrField::ELonDeg,
                      SnsrField::WLonDeg, SnsrField::X}) {
    if (!model_.GroupChanged(f, texts)) continue;
    if (!OnPosEditExit(f)) return;
    break;
  }

  if (xStore_ && yStore_ && zStore_) {
    *xStore_ = model_.X();
    *yStore_ = model_.Y();
    *zStore_ = model_.Z();
  }
  if (xEdit_) xEdit_->setText(Ecef4(model_.X()));
  if (yEdit_) yEdit_->setText(Ecef4(model_.Y()));
  if (zEdit_) zEdit_->setText(Ecef4(model_.Z()));
  if (afterOk_) afterOk_();
  close();
}

void TSensorPosWin::OnCancelBtnClick() { close(); }

// Every end (OK, Cancel, Escape, the title bar) gives the host back its input.
void TSensorPosWin::OnCloseWin() {
  if (host_) host_->setEnabled(true);
}

void TSensorPosWin::OnSpecPosPasteMenuItemClick() {
  double x = 0, y = 0, z = 0;
  if (specialPaste_ && specialPaste_->ParseClipboard() && specialPaste_->GetECEFPosition(x, y, z) &&
      model_.WithinLimit(x, y, z)) {
    model_.SetEcef(x, y, z);
    ShowPositionFields();
    return;
  }
  dlg::Message(this,
               QStringLiteral("The Clipboard does not have recognized coordinates...\n"
                              "Aborted Paste Operation."),
               QStringLiteral("ERROR: Special Paste Error."), dlg::Icon::Error);
}

void TSensorPosWin::OnSpecialCopyFullPositionClick() {
  if (specialPaste_ && specialPaste_->CopyFullPosition(model_.X(), model_.Y(), model_.Z())) return;
  dlg::Message(this,
               QStringLiteral("Clipboard write operation failed...  Aborted\n"
                              "clipboard copy task."),
               QStringLiteral("ERROR: Clipboard Write Error."), dlg::Icon::Error);
}

bool TSensorPosWin::eventFilter(QObject* watched, QEvent* event) {
  auto* e = qobject_cast<QLineEdit*>(watched);
  int field = -1;
  for (int i = 0; e && i < kSnsrFieldCount; ++i)
    if (edits_[i] == e) field = i;
  if (field < 0) return TMenuHoldDialog::eventFilter(watched, event);

  if (variant_ != Variant::Converter && fieldexit::IsEnterKey(event)) {
    focusNextChild();
    return true;
  }
  if (fieldexit::LeavesTowardsCheck(event, CancelBtn) && isVisible()) {
    // Checked after the focus change has settled, so that a message box does not
    // interrupt it.
    QMetaObject::invokeMethod(
        this,
        [this, field] {
          if (isVisible()) OnPosEditExit(static_cast<SnsrField>(field));
        },
        Qt::QueuedConnection);
  }
  return TMenuHoldDialog::eventFilter(watched, event);
}
