#include "common/ui/Tmsg_win.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "common/ui/Hostsvc.h"
#include "common/ui/Winutil.h"

TTimedMsgWin* TimedMsgWin = nullptr;

namespace {
TTimedMsgWin::Variant g_variant = TTimedMsgWin::Variant::Tolvamir;
}

void TTimedMsgWin::SetVariant(Variant v) { g_variant = v; }

TTimedMsgWin::TTimedMsgWin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("TimedMsgWin");
  setWindowTitle("Timed Message");
  QFont f(winutil::ProportionalFontFamily(), 10);
  f.setBold(true);
  setFont(f);
  MsgMemo = winutil::MakeMessageMemo(this, "MsgMemo");
  TestTextLabel = new QLabel(this);
  TestTextLabel->hide();
  OKBtn = new QPushButton("Acknowledge", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setToolTip("Press to accept changes");
  OKBtn->resize(100, 25);
  DurationTimer = new QTimer(this);
  DurationTimer->setInterval(500);
  connect(DurationTimer, &QTimer::timeout, this, &TTimedMsgWin::OnDuratonTimerTick);
  connect(OKBtn, &QPushButton::clicked, this, &TTimedMsgWin::OnOKBtnClick);
}

QStringList TTimedMsgWin::Lines() const { return MsgMemo->toPlainText().split('\n'); }

void TTimedMsgWin::ShowTimedMessage(const QString& text, const QString& title, int durationMs) {
  if (text.isNull()) return;
  filling_ = true;
  MsgMemo->clear();
  QPalette mp = MsgMemo->palette();
  mp.setColor(QPalette::Text, Qt::black);
  MsgMemo->setPalette(mp);
  setWindowTitle(title);

  const QStringList lines = winutil::SplitDisplayLines(text);
  const int widest = winutil::WidestLine(lines, TestTextLabel->font());
  MsgMemo->setPlainText(lines.join('\n'));

  const int n = static_cast<int>(std::max<qsizetype>(lines.size(), 1));
  const int width = std::max(widest + 20, OKBtn->width() + 20);
  const int extra = g_variant == Variant::Tolvamir ? 22 : 12;
  const int memoH = (MsgMemo->font().pointSize() + 6) * n + extra;
  const int height = memoH + 100 - 30;  // client size: the design counts the caption bar
  setFixedSize(width, height);
  MsgMemo->setGeometry(2, 2, width - 4, memoH);
  OKBtn->move((width - OKBtn->width()) / 2, height - (OKBtn->height() + 38 - 30) - 12);

  QWidget* main = host::Current().MainWindow();
  if (!isVisible() || g_variant != Variant::Tolvamir) winutil::CentreOver(this, main);
  filling_ = false;
  show();
  if (!host::Current().Minimised() || g_variant == Variant::Skeldorn) winutil::BringToFront(this);

  duration_ = durationMs;
  if (duration_ >= 1) elapsed_ = 0;
  DurationTimer->start();
}

void TTimedMsgWin::OnDuratonTimerTick() {
  elapsed_ += 500;
  if (duration_ > 0 && elapsed_ >= duration_) {
    DurationTimer->stop();
    close();
  }
  if (isVisible() && (!host::Current().Minimised() || g_variant == Variant::Skeldorn))
    winutil::BringToFront(this);
}

void TTimedMsgWin::OnOKBtnClick() { close(); }

void TTimedMsgWin::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  if (filling_) {
    // A close during the layout is tried again once it has finished.
    e->ignore();
    QTimer::singleShot(100, this, [this] { close(); });
    return;
  }
  closing_ = true;
  DurationTimer->stop();
  closing_ = false;
  e->accept();
}
