#include "common/ui/Aboutwin.h"

#include <QHideEvent>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "common/ui/Hostsvc.h"
#include "common/ui/Qvz_form.h"
#include "common/ui/Winutil.h"
#include "platform/Clock.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::Texts TAboutBox::TolvamirTexts() {
  Texts t;
  t.productLine = "Tolvamir Pro (for Rk Family Receivers)";
  t.fileLine = "(Tolvamir.exe)";
  t.version = "Version 2.0.00 (Jan. 15, 2003) for Windows-95/98/NT/2000";
  return t;
}

TAboutBox::TAboutBox(QWidget* parent, const Texts& texts)
    : TMenuHoldDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      texts_(texts) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  QFont f(winutil::ProportionalFontFamily(), 10);
  f.setBold(true);
  setFont(f);
  setFixedSize(632, 453);
  setMouseTracking(true);
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setGeometry(8, 8, 616, 390);
  Panel1->setMouseTracking(true);
  Panel1->installEventFilter(this);
  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
  ProgramIcon->setGeometry(16, 16, 48, 48);
  ProgramIcon->installEventFilter(this);
  LongProductName = new QLabel("Tolvamir", Panel1);
  LongProductName->setGeometry(80, 16, 520, 24);
  ProductName = new QLabel(texts_.fileLine, Panel1);
  ProductName->setGeometry(80, 42, 520, 20);
  Version = new QLabel(texts_.version, Panel1);
  Version->setGeometry(80, 66, 520, 20);
  auto* maker = new QLabel("Kelbrun Receiver Systems\nField Software Group", Panel1);
  maker->setGeometry(80, 100, 520, 44);
  Comments = new QLabel(
      "This program is provided for use with the maker's receivers.\n"
      "Copying or distributing it without permission is not allowed.\n"
      "The program comes without any warranty; the maker is not liable for\n"
      "any loss of data or other damage that its use may cause.",
      Panel1);
  Comments->setGeometry(16, 170, 584, 90);
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setGeometry(276, 410, 80, 30);
  BringUpTimer = new QTimer(this);
  BringUpTimer->setInterval(500);
  connect(BringUpTimer, &QTimer::timeout, this, &TAboutBox::OnBringUpTimerTick);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OnOKButtonClick);
}

void TAboutBox::OnOpening() {
  winutil::CentreOver(this, nullptr);
  HoldHostMenus();
  if (texts_.changeProductLine) LongProductName->setText(texts_.productLine);
  if (texts_.bringUpTimer) BringUpTimer->start();
}

void TAboutBox::OnBringUpTimerTick() {
  if (!host::Current().MainWindow()) {
    BringUpTimer->stop();
    return;
  }
  if (isVisible() && !isActiveWindow() &&
      host::Current().AlertIndicatorLevel() == host::AlertNormal)
    winutil::BringToFront(this);
}

void TAboutBox::OnOKButtonClick() { close(); }

void TAboutBox::hideEvent(QHideEvent* e) {
  TMenuHoldDialog::hideEvent(e);
  if (!e->spontaneous()) BringUpTimer->stop();
}

void TAboutBox::OnProgramIconDblClick() {
  // Whole clock seconds, as the gesture was designed.
  const std::time_t now = plat::WallNow();
  const std::time_t d = now - lastIconClick_;
  lastIconClick_ = now;
  if (d > 2 && d < 5) {
    if (!MakerForm) MakerForm = new TMakerForm;
    MakerForm->show();
    winutil::CentreOver(MakerForm, nullptr);
  }
}

void TAboutBox::OnFormMouseMove(const QPoint& p) {
  if (p == lastMouse_) return;
  lastMouse_ = p;
  host::Current().ResetIdleTimer();
}

void TAboutBox::mouseMoveEvent(QMouseEvent* e) {
  OnFormMouseMove(e->globalPosition().toPoint());
  QDialog::mouseMoveEvent(e);
}

bool TAboutBox::eventFilter(QObject* o, QEvent* e) {
  if (o == ProgramIcon && e->type() == QEvent::MouseButtonDblClick) {
    OnProgramIconDblClick();
    return true;
  }
  if (o == Panel1 && e->type() == QEvent::MouseMove)
    OnFormMouseMove(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
  return QDialog::eventFilter(o, e);
}
