#include "common/ui/Alertind.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "common/Utility.h"
#include "common/ui/Alrt_win.h"

TAlertIndicator::TAlertIndicator(QWidget* owner, QWidget* panelParent, Config config)
    : QObject(owner), owner_(owner), config_(std::move(config)),
      slots_(config_.rules, *this) {
  LogoPanel = new QFrame(panelParent);
  LogoPanel->setObjectName("LogoPanel");
  LogoPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  LogoPanel->setFixedSize(46, 44);
  images = BuildLogoImages(LogoPanel, config_.rim, config_.fill);
  BringToFront(images.main);
  VisualAlertTimer = new QTimer(this);
  VisualAlertTimer->setInterval(200);
  connect(VisualAlertTimer, &QTimer::timeout, this, &TAlertIndicator::OnVisualAlertTimerTick);
  MainMediaPlayer = new QSoundEffect(this);
}

TAlertIndicator::~TAlertIndicator() = default;

void TAlertIndicator::ShowAlert(int slot, int level, int durationMs, const std::string& text) {
  slots_.Show(slot, level, durationMs, text);
  if (slot == slots_.AllSlots())
    SetIndicator(level);
  else
    Recompute();
}

void TAlertIndicator::CloseAlertWindow(TAlertWin* window) {
  slots_.CloseWindow(window);
  Recompute();
}

TAlertWin* TAlertIndicator::Open(int slot, int level, int durationMs, const std::string& text) {
  if (onOpened_) onOpened_(slot, text);
  auto* w = new TAlertWin(owner_);
  w->ShowAlert(slot, level, durationMs, QString::fromStdString(text));
  w->show();
  return w;
}

void TAlertIndicator::CloseAndFree(TAlertWin* w) {
  if (!w->IsClosing()) w->CloseByOwner();
  w->hide();
  w->deleteLater();
}

bool TAlertIndicator::IsClosing(const TAlertWin* w) const { return w->IsClosing(); }

// A level that stays and whose animation runs is left alone: restarting it would restart
// the sound.
void TAlertIndicator::Recompute() {
  const int top = slots_.Highest();
  if (top != anim_.Level() || (top != alerts::Idle && !VisualAlertTimer->isActive())) SetIndicator(top);
}

void TAlertIndicator::SetIndicator(int level) {
  soundName_.clear();
  anim_.SetLevel(level);
  if (level == alerts::Idle) {
    BringToFront(images.main);
    VisualAlertTimer->stop();
    anim_.Restart();
    return;
  }
  if (!VisualAlertTimer->isActive()) VisualAlertTimer->start();
  soundName_ = SoundFor(level);
}

std::string TAlertIndicator::SoundFor(int level) const {
  const Config& c = config_;
  std::string name;
  if (level == alerts::Warning && c.playWarning && c.warningFile && c.playWarning()) name = c.warningFile();
  if (level == alerts::Alert && c.playAlert && c.alertFile && c.playAlert()) name = c.alertFile();
  return !name.empty() && CheckFileExists(name) ? name : std::string();
}

QLabel* TAlertIndicator::Picture(int picture) const {
  using A = alerts::C_IndicatorAnimation;
  if (picture == A::Main) return images.main;
  if (picture == A::Warn) return images.warn;
  if (picture == A::AlertPicture) return images.alert;
  const int ball = picture - A::FirstBall;
  if (ball >= 0 && ball < A::BallCount) return images.balls[static_cast<std::size_t>(ball)];
  return nullptr;
}

void TAlertIndicator::BringToFront(QLabel* image) {
  image->show();
  image->raise();
  front_ = image;
}

void TAlertIndicator::OnVisualAlertTimerTick() {
  if (tickActive_) return;
  tickActive_ = true;
  const alerts::C_IndicatorAnimation::Tick t = anim_.OnTick();
  if (t.levelChanged)
    for (int p = 0; p < alerts::C_IndicatorAnimation::FirstBall + alerts::C_IndicatorAnimation::BallCount; ++p)
      Picture(p)->setVisible(alerts::C_IndicatorAnimation::Visible(p, anim_.Level()));
  if (QLabel* front = Picture(t.front)) BringToFront(front);
  if (t.stop) {
    VisualAlertTimer->stop();
    soundName_.clear();
  }
  if (t.soundDue && !soundName_.empty()) PlaySoundFile(soundName_);
  if (onTick_) onTick_();
  tickActive_ = false;
}

void TAlertIndicator::DeleteWindows() {
  for (TAlertWin* w : slots_.ReleaseWindows()) delete w;
}

void TAlertIndicator::PlaySoundFile(const std::string& path) {
  if (path.empty() || !CheckFileExists(path) || !MainMediaPlayer) return;
  lastSoundPlayed_ = path;
  // Without an audio device the effect stays silent; that is not an error.
  MainMediaPlayer->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
  MainMediaPlayer->play();
}

void TAlertIndicator::StopSound() {
  if (!MainMediaPlayer) return;
  // Qt loads a sound in a thread of its own. An effect destroyed while its sound still
  // loads leaves that thread to finish after the window (and at exit after the
  // application) is gone, which crashed; let the load end first, briefly.
  QElapsedTimer waited;
  waited.start();
  while (MainMediaPlayer->status() == QSoundEffect::Loading && waited.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  MainMediaPlayer->stop();
  MainMediaPlayer->setSource(QUrl());
}
