#include "ftp/ui/Clhlpwin.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

#include "common/ui/Hostsvc.h"
#include "common/ui/Winutil.h"
#include "ftp/Ftppath.h"

QString YarnholtUsageText(const QString& p) {
  QStringList l;
  l << "Program Usage:" << QString("      %1 [option_list secondary_args]").arg(p) << "";
  l << "        -h hostname"
    << "           The name of an FTP host site configured in this program.  A name"
    << "           holding blanks is put in double quotes.  Meant to be used with"
    << "           -c or -u." << "";
  l << "        -c newhostpath"
    << "           Automatic creation of a directory (path) on the FTP host."
    << "           Meant to be used with -h." << "";
  l << "        -m"
    << "           Run minimised with the other automatic features.  Meant to be"
    << "           used with -h." << "";
  l << "        -q"
    << "           Several copies of this program may run at once, for example when"
    << "           the post-session commands of the base-station program VORN each"
    << "           start a copy.  Only one connection through a given FTP port can"
    << "           run at a time, so one copy becomes the master: it accepts the"
    << "           commands of the other copies, queues them and processes them in"
    << "           the order received.  Every command line of such copies must carry"
    << "           -q; the first copy started with it becomes the master and stays"
    << "           resident until the operator closes it.  Meant to be used with -c"
    << "           and -u." << "";
  l << "        -t targetpath"
    << "           Target path on the FTP host for an automatic upload.  Meant to be"
    << "           used with -h and -u." << "";
  l << "        -u fullpathname"
    << "           Automatic upload of the given file (full path).  Meant to be used"
    << "           with -h." << "";
  l << "        NOTES:"
    << "           1. The administrator of the FTP host must have provided an account"
    << "              with the permissions needed for the operations requested."
    << "           2. The program must first be configured in its window.  Without -t"
    << "              connect in the window and change to the desired target"
    << "              directory, because the target directory is saved at exit." << "";
  l << QString("  Example 1:  %1 -h \"QVZs FTP Site\" -u D:\\Test\\TestFile.BIN").arg(p)
    << "           Uploads the file into the target directory set during the last"
    << "           interactive run for that site." << "";
  l << QString("  Example 2:  %1 -h \"QVZs FTP Site\" -u D:\\Test\\TestFile.BIN -t /web/plots").arg(p)
    << "           Uploads the file into /web/plots." << "";
  l << QString("  Example 3:  %1 -h \"QVZs FTP Site\" -c /web/plots").arg(p)
    << "           Makes the directory /web/plots.";
  return l.join("\r\n") + "\r\n";
}

namespace yarnholt {

TCmdLineHelpWin::TCmdLineHelpWin(QString programFile, QWidget* parent)
    : TMenuHoldDialog(parent), programFile_(std::move(programFile)) {
  setObjectName("CmdLineHelpWin");
  setWindowTitle("Command-Line Parameters");
  auto* v = new QVBoxLayout(this);
  MsgMemo = new QPlainTextEdit(this);
  MsgMemo->setObjectName("MsgMemo");
  MsgMemo->setReadOnly(true);
  MsgMemo->setFont(QFont(winutil::FixedFontFamily(), 9));
  MsgMemo->setMinimumSize(620, 420);
  v->addWidget(MsgMemo);
  auto* row = new QHBoxLayout;
  PrintBtn = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), "Print", this);
  PrintBtn->setToolTip("Print Command-Line Options");
  OkBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  row->addWidget(PrintBtn);
  row->addStretch();
  row->addWidget(OkBtn);
  v->addLayout(row);
  connect(OkBtn, &QPushButton::clicked, this, [this] { OnOkBtnClick(); });
  connect(PrintBtn, &QPushButton::clicked, this, [this] { OnPrintClick(); });
}

void TCmdLineHelpWin::OnOpening() {
  OnWinShow();
}

void TCmdLineHelpWin::OnWinShow() {
  if (!built_) {
    built_ = true;
    QString t = YarnholtUsageText(programFile_);
    t.replace("\r\n", "\n");
    if (t.endsWith('\n')) t.chop(1);
    MsgMemo->setPlainText(t);
  }
  HoldHostMenus();
}

void TCmdLineHelpWin::OnOkBtnClick() { close(); }

void TCmdLineHelpWin::OnPrintClick() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  PrintMemo(printer);
}

int TCmdLineHelpWin::PrintMemo(QPrinter& printer, std::vector<int>* order) {
  QStringList lines;
  for (QTextBlock b = MsgMemo->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
  printer.setDocName("ZeP -- Command-Line Parameters");
  const int copies = std::max(1, printer.copyCount());
  const bool collate = printer.collateCopies();
  printer.setCopyCount(1);  // the copies are laid out here, page by page
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  painter.setFont(QFont(MsgMemo->font().family(), MsgMemo->font().pointSize()));
  const int lineH = std::max(1, painter.fontMetrics().height());
  const int margin = 200;
  const int perPage = PrintLinesPerPage(printer.height(), lineH, margin);
  const int pages = std::max(1, static_cast<int>((lines.size() + perPage - 1) / perPage));
  int started = 0;
  for (int page : PrintPageOrder(pages, copies, collate)) {
    if (started++ > 0) printer.newPage();
    if (order) order->push_back(page);
    for (int i = 0; i < perPage; ++i) {
      const int k = page * perPage + i;
      if (k >= lines.size()) break;
      painter.drawText(200, margin + i * lineH + painter.fontMetrics().ascent(), lines[k]);
    }
  }
  painter.end();
  return started;
}

}  // namespace yarnholt
