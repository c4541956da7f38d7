#include "common/ui/Diag_win.h"

#include <QHideEvent>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/Hostsvc.h"
#include "common/ui/Winutil.h"

TDiagMessageWin* DiagMessageWin = nullptr;

TDiagMessageWin::TDiagMessageWin(QWidget* parent) : QWidget(parent) {
  setObjectName("DiagMessageWin");
  setWindowTitle("Diagnostic Messages");
  setAttribute(Qt::WA_DeleteOnClose, false);  // the host frees it after the close
  resize(542, 172);
  setMinimumSize(160, 75);
  DiagMessageMemo = new QPlainTextEdit(this);
  DiagMessageMemo->setObjectName("DiagMessageMemo");
  DiagMessageMemo->setReadOnly(true);
  DiagMessageMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont f(winutil::FixedFontFamily(), 9);
  f.setBold(true);
  DiagMessageMemo->setFont(f);
  DiagMessageMemo->setMouseTracking(true);
  DiagMessageMemo->viewport()->setMouseTracking(true);
  DiagMessageMemo->viewport()->installEventFilter(this);
  DiagMessageMemo->installEventFilter(this);
  setMouseTracking(true);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(DiagMessageMemo);
  ComputeLinesThatFit();
  SetDiagSink(this);
}

TDiagMessageWin::~TDiagMessageWin() {
  if (GetDiagSink() == this) SetDiagSink(nullptr);
  if (DiagMessageWin == this) DiagMessageWin = nullptr;
}

QStringList TDiagMessageWin::Lines() const {
  QStringList out;
  const QTextDocument* d = DiagMessageMemo->document();
  if (d->isEmpty()) return out;
  for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) out << b.text();
  return out;
}

void TDiagMessageWin::ComputeLinesThatFit() {
  linesFit_ = std::max(1, DiagLinesThatFit(DiagMessageMemo->height(), DiagMessageMemo->font().pointSize()));
}

void TDiagMessageWin::RemoveOldestLine() {
  QTextDocument* d = DiagMessageMemo->document();
  if (d->isEmpty()) return;
  QTextCursor c(d->begin());
  if (d->blockCount() > 1)
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);  // the line and its break
  else
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  c.removeSelectedText();
}

void TDiagMessageWin::AddDiagText(const std::string& text) {
  busy_ = true;
  for (const std::string& line : SplitDiagLines(text)) {
    ++linesHeld_;
    if (linesHeld_ >= linesFit_) {
      linesHeld_ = linesFit_;
      RemoveOldestLine();
    }
    DiagMessageMemo->appendPlainText(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
  }
  busy_ = false;
}

void TDiagMessageWin::TrimToFit() {
  const QStringList l = Lines();
  qsizetype held = l.size();
  while (held > linesFit_) {
    RemoveOldestLine();
    --held;
  }
  linesHeld_ = static_cast<int>(Lines().size());
}

void TDiagMessageWin::OnFormShow() {
  linesHeld_ = static_cast<int>(Lines().size());
  ComputeLinesThatFit();
}

void TDiagMessageWin::OnFormResize() {
  ComputeLinesThatFit();
  TrimToFit();
}

void TDiagMessageWin::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (opening_.Opens(e)) OnFormShow();
}

void TDiagMessageWin::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  OnFormResize();
}

QWidget* TDiagMessageWin::Frame() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
  return this;
}

void TDiagMessageWin::SaveWindowPlacement() {
  WindowPlacementRec p = host::Current().GetDiagWinPlacement();
  const QRect g = Frame()->geometry();
  p.left = g.x();
  p.top = g.y();
  p.width = g.width();
  p.height = g.height();
  host::Current().SetDiagWinPlacement(p);
}

void TDiagMessageWin::OnFormClose() {
  if (closed_) return;
  closed_ = true;
  WindowPlacementRec p = host::Current().GetDiagWinPlacement();
  p.flag = 0;
  host::Current().SetDiagWinPlacement(p);
  SaveWindowPlacement();
  if (GetDiagSink() == this) SetDiagSink(nullptr);
  if (DiagMessageWin == this) DiagMessageWin = nullptr;
  host::Current().DiagWindowClosed(this);
}

void TDiagMessageWin::closeEvent(QCloseEvent* e) {
  if (busy_) {
    // Lines are being added (re-entrant event handling): close once they are in.
    e->ignore();
    QTimer::singleShot(50, this, [this] { Frame()->close(); });
    return;
  }
  e->accept();
  OnFormClose();
}

void TDiagMessageWin::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    host::Current().RequestWindowClose(this);
    return;
  }
  QWidget::keyPressEvent(e);
}

bool TDiagMessageWin::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseMove) {
    const QPoint p = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
    if (p != lastMouse_) {
      lastMouse_ = p;
      host::Current().ResetIdleTimer();
    }
  } else if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
    host::Current().RequestWindowClose(this);
    return true;
  }
  return QWidget::eventFilter(o, e);
}

void TDiagMessageWin::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  opening_.Hidden(e);
}
