#include "manager/ui/Clhlpwin.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "common/ui/Hostsvc.h"
#include "common/ui/Winutil.h"
#include "manager/ui/Mainform.h"

TCmdLineHelpWin* CmdLineHelpWin = nullptr;

TCmdLineHelpWin::TCmdLineHelpWin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("CmdLineHelpWin");
  setWindowTitle("Command-Line Parameters");
  QFont f(winutil::ProportionalFontFamily(), 9);
  f.setBold(true);
  setFont(f);
  setFixedSize(680, 460);
  setMouseTracking(true);
  MsgMemo = new QPlainTextEdit(this);
  MsgMemo->setObjectName("MsgMemo");
  MsgMemo->setReadOnly(true);
  MsgMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  MsgMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MsgMemo->setFont(QFont(winutil::FixedFontFamily(), 9));
  MsgMemo->setGeometry(8, 8, 664, 400);
  OkBtn = new QPushButton("OK", this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setGeometry(300, 420, 80, 28);
  PrintSpeedButton = new QToolButton(this);
  PrintSpeedButton->setObjectName("PrintSpeedButton");
  PrintSpeedButton->setToolTip("Print Command-Line Options");
  PrintSpeedButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  PrintSpeedButton->setGeometry(8, 420, 32, 28);
  Image1 = new QLabel(this);
  Image1->setGeometry(640, 420, 32, 32);
  connect(OkBtn, &QPushButton::clicked, this, &TCmdLineHelpWin::OnOkBtnClick);
  connect(PrintSpeedButton, &QToolButton::clicked, this, &TCmdLineHelpWin::OnPrintSpeedButtonClick);
}

QStringList TCmdLineHelpWin::UsageLines(const QString& P) {
  QStringList lines;
  // Each entry as the memo takes it: a text that ends with a line break leaves an empty line.
  auto add = [&](const QString& entry) {
    const QStringList parts = entry.split("\r\n");
    for (const QString& p : parts) lines << p;
  };
  const QString opt(8, ' '), desc(20, ' '), sub(25, ' ');
  const QString q = "\"";
  auto block = [&](const QString& option, const QStringList& text, int closing = 1) {
    lines << opt + option;
    for (const QString& t : text) lines << desc + t;
    for (int i = 0; i < closing; ++i) lines << QString();
  };
  const QStringList timeParts = {sub + "y - the year(4 digits),", sub + "d - day of year, ",
                                 sub + "h - hour (optional),", sub + "m - minute (optional)."};
  add("Program Usage:\r\n");
  add(QString("      %1 [option_list secondary_args]\r\n").arg(P));
  block("-c num",
        {"For automatic call and download of receiver data using a modem.  Here " + q + "num" + q,
         "represents the phone list entry number from the Telephone List window",
         "(see sub-menu option " + q + "Phone List" + q + " of the main program menu option",
         q + "Configuration" + q + ").  If you are going to direct connect to the receiver using",
         "the command-line mode, you will not need the -c option."});
  block("-g hh.h", {"Automatically download files which have closed less that hh.h hours prior to",
                    "the current receiver time."});
  block("-o hh.h", {"Automatically download files which closed over hh.h hours prior to the",
                    "current receiver time."});
  block("-d hh.h", {"Automatically delete downloaded files from receiver's memory.  Files over",
                    "hh.h hours old (by time of closure) will be deleted.  Note: if the -g and -d",
                    "options are both specified, the deletion operation will not occur when there",
                    "are any unrecovered errors encountered during the download operation."});
  QStringList s = {"For automatic download of files having closure times between two specific",
                   "times (in the GPS time system)."};
  block("-s y1/d1/h1:m1 y2/d2/h2:m2", s, 0);
  lines.append(timeParts);
  lines << QString();
  block("-x y1/d1/h1:m1 y2/d2/h2:m2",
        {"For automatic deletion of selected files bounded by two specific closure times",
         "(in the GPS time system).  Note: if this parameter is used with any automatic",
         "download command, then the deletion will only occur if all files are",
         "successfully downloaded."},
        0);
  lines.append(timeParts);
  lines << QString();
  block("-u fname",
        {"For automatic upload of a script file to the receiver. Here fname is the name of",
         "the file (including drive and path) to be uploaded to the receiver."},
        2);
  auto explain = [&](const QStringList& text) {
    for (const QString& t : text) lines << desc + t;
  };
  add(QString("  Example 1:  %1 -c 5 -g 6.0 -d 12.0\r\n").arg(P));
  explain({"In this example, Tolvamir has been instructed to establish a remote modem",
           "connection using telephone list entry number 5.  It then obtains data having",
           "file closure times less than 6 hours ago (according to the receiver's clock).",
           "Upon successful download of those files, Tolvamir then attempts to delete",
           "files from the receiver's memory which have been closed more than 12 hours",
           "before the current receiver time."});
  add(QString("  Example 2:  %1 -g 6.0 -d 12.0\r\n").arg(P));
  explain({"In this example, Tolvamir has been instructed to establish a direct",
           "connection with a receiver.  It then obtains data having file closure",
           "times less than 6 hours ago (according to the receiver's clock).  Upon",
           "successful download of those files, Tolvamir then attempts to delete files",
           "from the receiver's memory which have been closed more than 12 hours",
           "before the current receiver time."});
  add(QString("  Example 3:  %1 -c 2 -u E:scriptsmet.txt\r\n").arg(P));
  explain({"Here, Tolvamir has been instructed to establish a remote modem connection",
           "using telephone list entry number 2.  After establishing the connection, it will",
           "upload the script file contained in the file located at E:\\scripts\\met.txt"});
  return lines;
}

void TCmdLineHelpWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  OnFormShow();
}

void TCmdLineHelpWin::OnFormShow() {
  if (filled_) return;
  filled_ = true;
  QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  if (Mainfrm) program = QString::fromStdString(Mainfrm->SideFiles().programPath.filename().string());
  MsgMemo->setPlainText(UsageLines(program).join('\n'));
}

void TCmdLineHelpWin::OnOkBtnClick() { close(); }

void TCmdLineHelpWin::closeEvent(QCloseEvent* e) {
  e->accept();
  host::Current().EnableMenus();
}

void TCmdLineHelpWin::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->globalPosition().toPoint();
  if (p != lastMouse_) {
    lastMouse_ = p;
    host::Current().ResetIdleTimer();
  }
  QDialog::mouseMoveEvent(e);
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
  printer.setDocName("ZeP -- Command-Line Parameters");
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
