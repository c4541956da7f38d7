#include "manager/ui/Clhlpwin.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHideEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include "common/ui/Hostsvc.h"
#include "common/ui/Winutil.h"

TCmdLineHelpWin* CmdLineHelpWin = nullptr;

namespace {

// A printer, drawn: the print button shows what it does on every platform theme.
QIcon PrinterIcon() {
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1.2));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(7, 2.5, 10, 7));  // paper going in
  p.setBrush(QColor(120, 125, 135));
  p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 2, 2);  // body
  p.setBrush(Qt::white);
  p.drawRect(QRectF(6.5, 14.5, 11, 7));  // printed sheet
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.drawLine(QPointF(8.5, 17), QPointF(15.5, 17));
  p.drawLine(QPointF(8.5, 19), QPointF(13.5, 19));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(80, 200, 80));
  p.drawEllipse(QPointF(18.5, 11), 1.2, 1.2);
  return QIcon(pm);
}

}  // namespace

QStringList TCmdLineHelpWin::LinesOfText(const QString& text) {
  QString t = text;
  t.replace("\r\n", "\n");
  QStringList lines = t.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

TCmdLineHelpWin::TCmdLineHelpWin(UsageFn usage, QString printTitle, QString programFile,
                                 QWidget* parent)
    : TMenuHoldDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      usage_(std::move(usage)),
      printTitle_(std::move(printTitle)),
      programFile_(std::move(programFile)) {
  if (programFile_.isEmpty()) programFile_ = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  setObjectName("CmdLineHelpWin");
  setWindowTitle("Command-Line Parameters");
  QFont f(winutil::ProportionalFontFamily(), 9);
  f.setBold(true);
  setFont(f);
  setFixedSize(680, 460);
  setMouseTracking(true);
  MsgMemo = new QTextEdit(this);
  MsgMemo->setObjectName("MsgMemo");
  MsgMemo->setReadOnly(true);
  // A description line longer than the memo wraps on a blank instead of being cut off.
  MsgMemo->setLineWrapMode(QTextEdit::WidgetWidth);
  MsgMemo->setAcceptRichText(false);
  MsgMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  MsgMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MsgMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MsgMemo->setFont(QFont(winutil::FixedFontFamily(), 9));
  MsgMemo->setGeometry(kMargin, kMargin, kMemoWidth, 400);
  OkBtn = new QPushButton("OK", this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setGeometry(300, 420, 80, 28);
  PrintSpeedButton = new QToolButton(this);
  PrintSpeedButton->setObjectName("PrintSpeedButton");
  PrintSpeedButton->setToolTip("Print Command-Line Options");
  PrintSpeedButton->setIcon(PrinterIcon());
  PrintSpeedButton->setGeometry(8, 420, 32, 28);
  Image1 = new QLabel(this);
  Image1->setGeometry(640, 420, 32, 32);
  connect(OkBtn, &QPushButton::clicked, this, &TCmdLineHelpWin::OnOkBtnClick);
  connect(PrintSpeedButton, &QToolButton::clicked, this, &TCmdLineHelpWin::OnPrintSpeedButtonClick);
}

// The program is ending: nothing is given back to a main window that goes too.
TCmdLineHelpWin::~TCmdLineHelpWin() { DropHold(); }

void TCmdLineHelpWin::OnOpening() {
  // Restoring a minimised program shows it again: the menus are still held.
  if (!Holding()) HoldUntilEnd([this] {
      if (onClosed_) onClosed_();
      else host::Current().EnableMenus();
    });
  OnFormShow();
}

void TCmdLineHelpWin::OnFormShow() {
  if (filled_) return;
  filled_ = true;
  if (!usage_) return;
  const QStringList lines = usage_(programFile_);
  MsgMemo->setPlainText(lines.join('\n'));
  FitWidthToLines(lines);
  // A wrapped line goes on under its own first character, not at the memo's edge.
  const qreal blank = QFontMetricsF(MsgMemo->font()).horizontalAdvance(' ');
  for (QTextBlock b = MsgMemo->document()->begin(); b.isValid(); b = b.next()) {
    const QString t = b.text();
    int n = 0;
    while (n < t.size() && t[n] == ' ') ++n;
    if (n == 0 || n == t.size()) continue;
    QTextBlockFormat f = b.blockFormat();
    f.setLeftMargin(n * blank);
    f.setTextIndent(-n * blank);
    QTextCursor(b).setBlockFormat(f);
  }
}

void TCmdLineHelpWin::FitWidthToLines(const QStringList& lines) {
  // The usage lines are laid out by hand to a column; a memo narrower than the longest of
  // them wraps nearly every description line and leaves its last word alone below. The
  // window grows to the longest line (within the screen), so each line stays one line.
  const QFontMetricsF fm(MsgMemo->font());
  qreal widest = 0;
  for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
  const int chrome = 2 * MsgMemo->frameWidth() + MsgMemo->verticalScrollBar()->sizeHint().width() +
                     static_cast<int>(std::ceil(2 * MsgMemo->document()->documentMargin())) + 2;
  int memoW = std::max(kMemoWidth, static_cast<int>(std::ceil(widest)) + chrome);
  if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
    memoW = std::min(memoW, std::max(kMemoWidth, s->availableGeometry().width() - 2 * kMargin));
  const int w = memoW + 2 * kMargin;
  setFixedSize(w, height());
  MsgMemo->setGeometry(kMargin, kMargin, memoW, MsgMemo->height());
  OkBtn->move((w - OkBtn->width()) / 2, OkBtn->y());
  Image1->move(w - kMargin - Image1->width(), Image1->y());
}

void TCmdLineHelpWin::OnOkBtnClick() { close(); }

void TCmdLineHelpWin::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->globalPosition().toPoint();
  if (p != lastMouse_) {
    lastMouse_ = p;
    host::Current().ResetIdleTimer();
  }
  TMenuHoldDialog::mouseMoveEvent(e);
}

void TCmdLineHelpWin::OnPrintSpeedButtonClick() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  if (dialog.exec() != QDialog::Accepted) return;
  PrintMemo(printer);
}

int TCmdLineHelpWin::PrintMemo(QPrinter& printer) {
  const QStringList lines = MsgMemo->toPlainText().split('\n');
  // Copies are made here, page by page or whole text by whole text as collation asks.
  const int copies = std::max(1, printer.copyCount());
  const bool collate = printer.collateCopies();
  printer.setCopyCount(1);
  printer.setDocName(printTitle_);
  QPainter p;
  if (!p.begin(&printer)) return 0;
  p.setFont(QFont(MsgMemo->font().family(), MsgMemo->font().pointSize()));
  const QFontMetrics fm(p.font(), &printer);
  const int lineH = std::max(1, fm.height());
  const int margin = 200;
  const int pageH = printer.height();
  const int perPage = std::max(1, pageH / lineH - 2 * (margin / lineH));
  const int pages = static_cast<int>((lines.size() + perPage - 1) / perPage);
  int started = 0;
  auto printPage = [&](int k) {
    if (started++ > 0) printer.newPage();
    int y = margin + fm.ascent();
    for (int i = k * perPage; i < std::min<int>(static_cast<int>(lines.size()), (k + 1) * perPage); ++i) {
      if (!lines[i].isEmpty()) p.drawText(margin, y, lines[i]);
      y += lineH;
    }
  };
  if (collate) {
    for (int c = 0; c < copies; ++c)
      for (int k = 0; k < pages; ++k) printPage(k);
  } else {
    for (int k = 0; k < pages; ++k)
      for (int c = 0; c < copies; ++c) printPage(k);
  }
  p.end();
  return started;
}
