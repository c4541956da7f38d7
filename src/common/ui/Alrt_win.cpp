#include "common/ui/Alrt_win.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "common/Alerts.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Winutil.h"

namespace {
TAlertWin::Variant g_variant = TAlertWin::Variant::Tolvamir;
QString g_programName;
constexpr int kRingBufferSlot = 10;

const alerts::Program& ProgramOf(TAlertWin::Variant v) {
  switch (v) {
    case TAlertWin::Variant::Drelk: return alerts::kDrelk;
    case TAlertWin::Variant::Skeldorn: return alerts::kSkeldorn;
    case TAlertWin::Variant::Tolvamir: break;
  }
  return alerts::kTolvamir;
}
}  // namespace

void TAlertWin::SetVariant(Variant v, const QString& programName) {
  g_variant = v;
  g_programName = programName;
}

TAlertWin::TAlertWin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("AlertWin");
  setWindowTitle(QString::fromStdString(alerts::Caption(alerts::kTolvamir, alerts::Idle, {})));
  QFont f(winutil::ProportionalFontFamily(), 10);
  f.setBold(true);
  setFont(f);

  AlertPanel = new QFrame(this);
  AlertPanel->setObjectName("AlertPanel");
  AlertPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  AlertPanel->setAutoFillBackground(true);
  AlertPanel2 = new QFrame(AlertPanel);
  AlertPanel2->setObjectName("AlertPanel2");
  AlertPanel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  AlertMemo = winutil::MakeMessageMemo(AlertPanel2, "AlertMemo");
  AlertMemo->setFont(f);
  TextLabel = new QLabel(this);
  TextLabel->setFont(f);
  TextLabel->hide();
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setToolTip("Press to accept changes");
  OKBtn->resize(75, 25);
  LogoImage = new QLabel(this);
  LogoImage->setObjectName("LogoImage");
  LogoImage->resize(24, 24);
  DurationTimer = new QTimer(this);
  DurationTimer->setInterval(500);
  connect(DurationTimer, &QTimer::timeout, this, &TAlertWin::OnDuratonTimerTick);
  connect(OKBtn, &QPushButton::clicked, this, &TAlertWin::OnOKBtnClick);
  setPalette(palette());
}

QStringList TAlertWin::Lines() const {
  return AlertMemo->toPlainText().split('\n');
}

void TAlertWin::AskHostToClose() { host::Current().CloseAlertWindow(this); }

void TAlertWin::ShowAlert(int slot, int level, int durationMs, const QString& text) {
  if (text.isNull()) return;
  filling_ = true;
  AlertMemo->clear();
  slot_ = slot;
  level_ = level;
  QPalette mp = AlertMemo->palette();
  mp.setColor(QPalette::Text, Qt::black);
  AlertMemo->setPalette(mp);

  QColor panel;
  if (level == 2 || level == 3) {
    setWindowTitle(QString::fromStdString(alerts::Caption(ProgramOf(g_variant), level, g_programName.toStdString())));
    panel = level == 2 ? QColor(Qt::yellow) : QColor(Qt::red);
  } else {
    filling_ = false;
    AskHostToClose();
    return;
  }
  QPalette pp = AlertPanel->palette();
  pp.setColor(QPalette::Window, panel);
  AlertPanel->setPalette(pp);
  AlertPanel2->setAutoFillBackground(true);
  AlertPanel2->setPalette(pp);
  mp.setColor(QPalette::Base, panel);
  AlertMemo->setPalette(mp);

  const QStringList lines = winutil::SplitDisplayLines(text);
  const int widest = winutil::WidestLine(lines, TextLabel->font());
  AlertMemo->setPlainText(lines.join('\n'));

  // Layout, as the window was designed: everything follows from the widest line and the
  // number of lines.
  const int width = std::max(widest + 80, 320);
  const int h = (AlertMemo->font().pointSize() + 8) * static_cast<int>(std::max<qsizetype>(lines.size(), 1));
  const int panelH = h + 26;
  // The design's heights count the caption bar (about 30 pixels); these are client sizes.
  const int height = panelH + 92 - 30;
  setFixedSize(width, height);
  AlertPanel->setGeometry(4, 4, width - 8, panelH);
  AlertPanel2->setGeometry(6, 6, width - 8 - 12, h + 14);
  AlertMemo->setGeometry(6, 3, width - 8 - 24, h + 8);
  OKBtn->move((width - OKBtn->width()) / 2, height - (OKBtn->height() + 38 - 30) - 12);
  LogoImage->move(width - LogoImage->width() - 2, height - LogoImage->height() - 2);
  OKBtn->setEnabled(true);

  duration_ = durationMs;
  if (duration_ > 0) {
    elapsed_ = 0;
    DurationTimer->start();
  }
  winutil::CentreOver(this, host::Current().MainWindow());
  filling_ = false;
}

void TAlertWin::OnDuratonTimerTick() {
  if (closing_) return;
  elapsed_ += 500;
  if (elapsed_ >= duration_) {
    DurationTimer->stop();
    OKBtn->setEnabled(false);
    AskHostToClose();
    return;
  }
  if (slot_ == kRingBufferSlot && g_variant == Variant::Tolvamir && !isActiveWindow())
    winutil::BringToFront(this);
}

void TAlertWin::OnOKBtnClick() {
  OKBtn->setEnabled(false);
  if (closing_) return;
  elapsed_ = duration_ + 100;
  DurationTimer->start();
}

void TAlertWin::CloseByOwner() {
  closedByOwner_ = true;
  close();
}

void TAlertWin::reject() { close(); }

void TAlertWin::closeEvent(QCloseEvent* e) {
  if (!closedByOwner_) {
    // The close box acts as OK: the next tick closes the window through the host.
    e->ignore();
    OnOKBtnClick();
    return;
  }
  if (closing_ || filling_) {
    // Refused while a close runs; a close that arrives during the layout is tried again
    // once the layout has finished instead of waiting for it here.
    e->ignore();
    if (filling_ && !closing_) QTimer::singleShot(100, this, [this] { close(); });
    return;
  }
  closing_ = true;
  OKBtn->setEnabled(false);
  DurationTimer->stop();
  host::Current().ShowAlert(slot_, host::AlertNormal, -1, std::string());
  closing_ = false;
  e->accept();
  if (g_variant == Variant::Skeldorn) deleteLater();
}
