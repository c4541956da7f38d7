#include "transfer/ui/Zmdmxfrw.h"

#include <QHideEvent>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

TZModemXferWin* ZModemXferWin = nullptr;

namespace {

QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y, int w, int h,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setGeometry(x, y, w, h);
  l->setAlignment(align);
  return l;
}

QFrame* MakeBevel(QWidget* parent, int x, int y, int w, int h, QFrame::Shadow shadow,
                  const char* colour) {
  auto* f = new QFrame(parent);
  f->setGeometry(x, y, w, h);
  f->setFrameShape(QFrame::Panel);
  f->setFrameShadow(shadow);
  f->setAutoFillBackground(true);
  f->setStyleSheet(QString("background:%1;").arg(colour));
  return f;
}

// The pictures: a PC, a receiver, the six steps of the activity signal and the logo.
QPixmap PcPicture() {
  QPixmap p(48, 40);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setPen(QPen(Qt::black, 2));
  g.setBrush(QColor(200, 200, 210));
  g.drawRect(6, 2, 36, 24);
  g.setBrush(QColor(30, 60, 140));
  g.drawRect(10, 6, 28, 16);
  g.setBrush(QColor(170, 170, 180));
  g.drawRect(2, 30, 44, 8);
  return p;
}

QPixmap ReceiverPicture() {
  QPixmap p(48, 40);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(Qt::black, 2));
  g.setBrush(QColor(230, 200, 60));
  g.drawEllipse(10, 2, 28, 10);  // antenna
  g.drawLine(24, 12, 24, 20);
  g.setBrush(QColor(90, 90, 100));
  g.drawRoundedRect(4, 20, 40, 18, 3, 3);
  g.setBrush(Qt::green);
  g.drawEllipse(34, 26, 5, 5);
  return p;
}

QPixmap SignalPicture(int step) {
  QPixmap p(40, 12);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0, 90 + 25 * step, 0));
  g.drawRect(20 - 3 * step - 4, 2, 6 * step + 8, 8);
  return p;
}

}  // namespace

TZModemXferWin::TZModemXferWin(QWidget* parent) : QDialog(parent) {
  setObjectName("ZModemXferWin");
  setWindowTitle("ZModem File Transfer");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(437, 423);
  QFont f("Arial", 8);
  f.setBold(true);
  setFont(f);

  XferPanel = new QFrame(this);
  XferPanel->setGeometry(0, 0, 437, 423);
  XferPanel->setFrameShape(QFrame::StyledPanel);

  FileProgLabel = MakeLabel(XferPanel, "File Progress", 12, 8, 200, 16);
  FilePcntShape = new QFrame(XferPanel);
  FilePcntShape->setGeometry(12, 26, 413, 22);
  FilePcntShape->setStyleSheet("border:1px solid navy;");
  FilePcntTotBevel = MakeBevel(XferPanel, 14, 28, 409, 18, QFrame::Sunken, "#ffffff");
  FilePcntCompBevel = MakeBevel(XferPanel, 14, 28, 0, 18, QFrame::Raised, "#3060c0");
  FilePcntLabel = MakeLabel(XferPanel, "----- %", 14, 28, 409, 18, Qt::AlignCenter);

  TotProgLabel = MakeLabel(XferPanel, "Total Progress", 12, 54, 200, 16);
  BatchPcntShape = new QFrame(XferPanel);
  BatchPcntShape->setGeometry(12, 72, 413, 22);
  BatchPcntShape->setStyleSheet("border:1px solid navy;");
  BatchPcntTotBevel = MakeBevel(XferPanel, 14, 74, 409, 18, QFrame::Sunken, "#ffffff");
  BatchPcntCompBevel = MakeBevel(XferPanel, 14, 74, 0, 18, QFrame::Raised, "#3060c0");
  BatchPcntLabel = MakeLabel(XferPanel, "----- %", 14, 74, 409, 18, Qt::AlignCenter);

  ProgGroupBox = new QGroupBox(XferPanel);
  ProgGroupBox->setGeometry(8, 100, 421, 270);
  PCImage = new QLabel(ProgGroupBox);
  PCImage->setPixmap(PcPicture());
  PCImage->setGeometry(8, 32, 48, 40);
  RcvrImage = new QLabel(ProgGroupBox);
  RcvrImage->setPixmap(ReceiverPicture());
  RcvrImage->setGeometry(8, 204, 48, 40);
  FlashPanel = new QFrame(ProgGroupBox);
  FlashPanel->setGeometry(12, 76, 40, 124);
  for (int i = 0; i < 6; ++i) {
    FlshImage[i] = new QLabel(FlashPanel);
    FlshImage[i]->setPixmap(SignalPicture(i + 1));
    FlshImage[i]->setGeometry(0, 108 - 20 * i, 40, 12);  // Flsh1Image at the bottom
    FlshImage[i]->hide();
  }
  struct Row {
    const char* caption;
    QLabel** cap;
    QLabel** value;
  } rows[] = {
      {"Receiving:", &DirectionLabel, &FileNameLabel},
      {"File Bytes/Transferred:", &CurrFileBytesLabel, &CurrFileBytesSLabel},
      {"File Number:", &FileNumLabel, &FileCountLabel},
      {"Transfer Corrections:", &CorrectionsLabel, &CorrCntLabel},
      {"Raw Byte Count:", &RawBytesLabel, &RawBCntLabel},
      {"Raw Byte Rate:", &RawByteRateLabel, &RawBCntRateLabel},
      {"Data Byte Count:", &FileBytesLabel, &FileBCntLabel},
      {"Data Byte Rate:", &DataByteRateLabel, &FileBCntRateLabel},
      {"File Time Remaining:", &FileTimeLabel, &FileTimeSLabel},
      {"Total Time Remaining:", &BatchTimeLabel, &BatchTimeSLabel},
      {"Status:", &StatusLabel, &StatusSLabel},
  };
  int y = 14;
  for (auto& r : rows) {
    *r.cap = MakeLabel(ProgGroupBox, r.caption, 64, y, 150, 20, Qt::AlignRight | Qt::AlignVCenter);
    *r.value = MakeLabel(ProgGroupBox, "--", 220, y, 195, 20);
    y += 23;
  }
  StatusSLabel->setWordWrap(true);

  CancelBtn = new QPushButton("Cancel", XferPanel);
  CancelBtn->setGeometry(176, 382, 85, 28);
  CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  CancelBtn->setToolTip("Push to cancel operation");
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  LogoImage = new QLabel(XferPanel);
  LogoImage->setGeometry(12, 380, 80, 32);
  LogoImage->setText("Tolvamir");

  auto makeTimer = [this](int ms, void (TZModemXferWin::*handler)()) {
    auto* t = new QTimer(this);
    t->setInterval(ms);
    connect(t, &QTimer::timeout, this, [this, handler] { (this->*handler)(); });
    return t;
  };
  ZModemAckWaitTimer = makeTimer(200, &TZModemXferWin::OnZModemAckWaitTimerTick);
  DisplayUpdateTimer = makeTimer(500, &TZModemXferWin::OnDisplayUpdateTimerTick);
  CancelXferTimer = makeTimer(200, &TZModemXferWin::OnCancelXferTimerTick);
  WaitCloseTimer = makeTimer(C_ZmXferSession::kWaitCloseIntervalMs,
                             &TZModemXferWin::OnWaitCloseTimerTick);
}

TZModemXferWin::~TZModemXferWin() {
  // The worker thread stops before the session (and its engine) goes.
  session_.StopWorker();
  if (ZModemXferWin == this) ZModemXferWin = nullptr;
}

void TZModemXferWin::SyncTimers() {
  auto set = [](QTimer* t, bool on) {
    if (on && !t->isActive()) t->start();
    if (!on && t->isActive()) t->stop();
  };
  set(ZModemAckWaitTimer, session_.ackTimerOn);
  set(DisplayUpdateTimer, session_.displayTimerOn && isVisible() && !session_.Idle());
  set(CancelXferTimer, session_.cancelTimerOn);
  set(WaitCloseTimer, session_.waitCloseTimerOn);
  CancelBtn->setEnabled(session_.cancelEnabled);
  if (session_.closeRequested_) {
    session_.closeRequested_ = false;
    // Closed from the timer's own handler: close once the handler has returned, unless the
    // owner has started the next transfer meanwhile (its timer may fire in the same pass).
    QTimer::singleShot(0, this, [this, n = session_.Transfers()] {
      if (session_.Transfers() == n) close();
    });
  }
}

void TZModemXferWin::ApplyColour() {
  unsigned c = session_.Colour();
  QString css = QString("color:#%1;").arg(c & 0xFFFFFF, 6, 16, QChar('0'));
  DirectionLabel->setStyleSheet(css);
  FileNameLabel->setStyleSheet(css);
}

bool TZModemXferWin::StartTransfer(int direction, const std::string& caption,
                                   ZmTaskStateCallback callback, C_SerialPort* port,
                                   const ZmTransferParams& params, bool skipReplyWait,
                                   bool allowGrowth, const std::string& localPath,
                                   const std::string& remoteName, unsigned colour) {
  if (!session_.StartTransfer(direction, caption, std::move(callback), port, params,
                              skipReplyWait, allowGrowth, localPath, remoteName, colour)) {
    SyncTimers();
    return false;
  }
  setWindowTitle(QString::fromStdString(session_.Caption()));
  ApplyColour();
  for (auto* im : FlshImage) im->hide();
  if (direction == 1) {
    PCImage->move(PCImage->x(), 32);
    RcvrImage->move(RcvrImage->x(), 204);
  } else {
    PCImage->move(PCImage->x(), 194);
    RcvrImage->move(RcvrImage->x(), 33);
  }
  if (isVisible())
    OnFormShow();
  else
    show();
  return true;
}

bool TZModemXferWin::StartNextFile(const std::string& remoteName, const std::string& localPath,
                                   bool skipReplyWait, bool allowGrowth) {
  bool ok = session_.StartNextFile(remoteName, localPath, skipReplyWait, allowGrowth);
  for (auto* im : FlshImage) im->hide();
  if (ok && !isActiveWindow() && session_.Host().MayTakeFocus()) activateWindow();
  SyncTimers();
  return ok;
}

void TZModemXferWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A restore of the minimised program mid-transfer must not start the session over.
  if (opening_.Opens(e)) OnFormShow();
}

void TZModemXferWin::OnFormShow() {
  session_.OnShow();
  UpdateDisplay();
  if (session_.Host().MayTakeFocus()) activateWindow();
  SyncTimers();
}

void TZModemXferWin::OnZModemAckWaitTimerTick() {
  session_.OnAckWaitTick();
  SyncTimers();
}

void TZModemXferWin::OnDisplayUpdateTimerTick() {
  session_.OnDisplayTick();
  UpdateDisplay();
  SyncTimers();
}

void TZModemXferWin::OnCancelBtnClick() {
  session_.OnCancel();
  UpdateDisplay();
  SyncTimers();
}

void TZModemXferWin::OnCancelXferTimerTick() {
  session_.OnCancelTick();
  UpdateDisplay();
  SyncTimers();
}

void TZModemXferWin::CloseAfter(const std::string& message, int ms) {
  session_.CloseAfter(message, ms);
  if (!session_.Idle()) {
    StatusSLabel->setText(QString::fromStdString(message));
    repaint();
  }
  SyncTimers();
}

void TZModemXferWin::OnWaitCloseTimerTick() {
  session_.OnWaitCloseTick();
  SyncTimers();
}

void TZModemXferWin::CloseNow() {
  session_.CloseNow();
  session_.closeRequested_ = false;
  close();
}

void TZModemXferWin::reject() { close(); }

void TZModemXferWin::closeEvent(QCloseEvent* e) {
  ZmXferHost& h = session_.Host();
  if (!session_.OnClose(h.AppMinimised(), h.MainExiting())) {
    e->ignore();
    UpdateDisplay();
    SyncTimers();
    return;
  }
  setWindowTitle("ZModem File Transfer");
  ApplyColour();
  SyncTimers();
  e->accept();
}

void TZModemXferWin::UpdateDisplay() {
  if (!isVisible()) return;
  const ZmDisplay& d = session_.Display();
  auto text = [](QLabel* l, const std::string& s) {
    QString q = QString::fromStdString(s);
    if (l->text() != q) l->setText(q);
  };
  if (!d.started) {
    FilePcntCompBevel->resize(0, FilePcntCompBevel->height());
    BatchPcntCompBevel->resize(0, BatchPcntCompBevel->height());
    FilePcntLabel->setText("");
    BatchPcntLabel->setText("");
    for (QLabel* l : {FileNameLabel, CurrFileBytesSLabel, FileCountLabel, CorrCntLabel,
                      RawBCntLabel, RawBCntRateLabel, FileBCntLabel, FileBCntRateLabel,
                      FileTimeSLabel, BatchTimeSLabel, StatusSLabel})
      l->setText("--");
    return;
  }
  text(StatusSLabel, d.status);
  int ts = session_.TaskState();
  if (ts == 4 || ts == 5 || ts == 6 || ts == 7) return;
  text(DirectionLabel, d.direction);
  text(FileNameLabel, d.fileName);
  text(FileCountLabel, d.fileCount);
  text(CorrCntLabel, d.corrections);
  text(RawBCntLabel, d.rawCount);
  text(RawBCntRateLabel, d.rawRate);
  text(FileBCntLabel, d.dataCount);
  text(FileBCntRateLabel, d.dataRate);
  text(CurrFileBytesSLabel, d.fileBytes);
  text(FileTimeSLabel, d.fileTime);
  text(BatchTimeSLabel, d.batchTime);
  FilePcntCompBevel->resize(static_cast<int>(FilePcntTotBevel->width() * d.fileFrac + 0.5),
                            FilePcntCompBevel->height());
  BatchPcntCompBevel->resize(static_cast<int>(BatchPcntTotBevel->width() * d.batchFrac + 0.5),
                             BatchPcntCompBevel->height());
  text(FilePcntLabel, d.filePct);
  text(BatchPcntLabel, d.batchPct);
  for (int i = 0; i < 6; ++i) FlshImage[i]->setVisible(i < d.flashFrame);
  if (!isActiveWindow() && session_.Host().MayTakeFocus() && !session_.Host().TimedMessageVisible())
    activateWindow();
}

void TZModemXferWin::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  opening_.Hidden(e);
}
