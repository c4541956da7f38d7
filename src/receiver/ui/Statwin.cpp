#include "receiver/ui/Statwin.h"

#include <QHideEvent>
#include <QShowEvent>

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "common/ui/Hostsvc.h"
#include "link/Linkctl.h"
#include "manager/Settings.h"
#include "receiver/Rcvrhost.h"

TStatusWinBase::TStatusWinBase(const char* className, const char* caption, int width, int height,
                               WindowPlacementRec (*getPlacement)(),
                               void (*setPlacement)(const WindowPlacementRec&), QWidget* parent)
    : QWidget(parent),
      className_(className),
      defaultWidth_(width),
      defaultHeight_(height),
      getPlacement_(getPlacement),
      setPlacement_(setPlacement) {
  setObjectName(className);
  setWindowTitle(caption);
  resize(width, height);
  // Windows of labels only: the window itself takes the keyboard so that Esc reaches it.
  setFocusPolicy(Qt::StrongFocus);
  DataRequestTimer = new QTimer(this);
  DataRequestTimer->setObjectName("DataRequestTimer");
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PosSumPopMenu");
  QAction* def = PopupMenu->addAction("&Window Size to Default");
  def->setObjectName("DefaultWindowSize");
  connect(def, &QAction::triggered, this, &TStatusWinBase::OnDefaultWindowSizeClick);
}

TStatusWinBase::~TStatusWinBase() {
  if (RcvrRequestTable* t = Requests()) CancelOwnerRequests(*t, this);
}

QWidget* TStatusWinBase::Frame() { return parentWidget() ? parentWidget() : this; }

C_LinkControl* TStatusWinBase::Link() const { return rcvrhost::Current().Link(); }
C_RcvrInMsgParser* TStatusWinBase::Parser() const {
  return Link() ? Link()->LinkParser() : nullptr;
}
C_RcvrMsgSender* TStatusWinBase::Sender() const {
  return Link() ? Link()->LinkSender() : nullptr;
}
RcvrRequestTable* TStatusWinBase::Requests() const {
  return Link() ? &Link()->Requests() : nullptr;
}
long TStatusWinBase::Baud() const { return rcvrhost::Current().Baud(); }
int TStatusWinBase::TurnTimeMs() const { return GetTurnTime(Baud()); }

void TStatusWinBase::RefreshRcvrType() {
  if (Link() && Parser()) Link()->SetMainRcvrType(static_cast<int>(Parser()->GetRcvrId(0)));
}

void TStatusWinBase::SetDataEnabled(bool on) {
  for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(on);
}

bool TStatusWinBase::PollingAllowed() {
  C_LinkControl* link = Link();
  if (!link || !link->IsPacketTimerRunning() || !rcvrhost::Current().StatusPollingEnabled()) {
    if (!greyed_) SetDataEnabled(false);
    greyed_ = true;
    return false;
  }
  if (greyed_) SetDataEnabled(true);
  greyed_ = false;
  return true;
}

void TStatusWinBase::WidenDefault(int w) {
  if (w <= defaultWidth_) return;
  if (width() == defaultWidth_) resize(w, height());
  defaultWidth_ = w;
}

void TStatusWinBase::OnDefaultWindowSizeClick() {
  QWidget* f = Frame();
  if (f != this) {
    f->resize(f->width() - width() + defaultWidth_, f->height() - height() + defaultHeight_);
  } else {
    resize(defaultWidth_, defaultHeight_);
  }
}

void TStatusWinBase::OnFormKeyPress(int key) {
  if (key != 27) return;
  DataRequestTimer->stop();
  host::Current().RequestWindowClose(Frame());
}

void TStatusWinBase::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    OnFormKeyPress(27);
    return;
  }
  QWidget::keyPressEvent(e);
}

void TStatusWinBase::contextMenuEvent(QContextMenuEvent* e) { PopupMenu->popup(e->globalPos()); }

void TStatusWinBase::SaveWindowPlacement() {
  if (!getPlacement_) return;
  WindowPlacementRec p = getPlacement_();
  const QWidget* f = Frame();
  p.left = f->x();
  p.top = f->y();
  p.width = f->width();
  p.height = f->height();
  setPlacement_(p);
}

void TStatusWinBase::OnFormClose() {
  if (closed_) return;
  closed_ = true;
  DataRequestTimer->stop();
  // The packet timer and the replies run on this thread, so neither can be in the middle of
  // a step while this handler runs.
  if (RcvrRequestTable* t = Requests()) CancelOwnerRequests(*t, this);
  if (getPlacement_) {
    WindowPlacementRec p = getPlacement_();
    p.flag = 0;
    setPlacement_(p);
    SaveWindowPlacement();
  }
  rcvrhost::Current().StatusWindowClosed(className_, this);
}

void TStatusWinBase::closeEvent(QCloseEvent* e) {
  OnFormClose();
  QWidget::closeEvent(e);
}

void TStatusWinBase::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (opening_.Opens(e)) OnOpening();
}

void TStatusWinBase::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  opening_.Hidden(e);
}
