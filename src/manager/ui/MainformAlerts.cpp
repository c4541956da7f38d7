// Tolvamir's main window, alerts and indicator: the 17 alert slots and their windows, the
// logo indicator's animation and the warning and alert sounds.
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/Utility.h"
#include "common/ui/Alrt_win.h"
#include "common/ui/Logoind.h"
#include "manager/Settings.h"
#include "manager/ui/Mainform.h"
#include "manager/ui/MainformParts.h"

namespace mainform {

QPixmap Disc(QColor fill, int size, QColor rim) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(rim);
  p.setBrush(fill);
  p.drawEllipse(1, 1, size - 3, size - 3);
  return pm;
}

bool FileExists(const std::string& p) { return !p.empty() && CheckFileExists(p); }

}  // namespace mainform

void TMainfrm::BuildIndicator() {
  LogoPanel = new QFrame(TopStatusBar);
  LogoPanel->setObjectName("LogoPanel");
  LogoPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  LogoPanel->resize(46, 44);
  const LogoImages logo = BuildLogoImages(LogoPanel, QColor(0, 40, 120), QColor(60, 120, 220));
  LogoMainImage = logo.main;
  LogoWarnImage = logo.warn;
  LogoAlertImage = logo.alert;
  LogoGBallImage = logo.balls;
  BringIndicatorToFront(LogoMainImage);
}

void TMainfrm::ShowAlert(int slot, int level, int durationMs, const std::string& text) {
  if (slot == host::kAllAlertSlots) {
    // Windows first: a closing_ window sets its slot back to Normal, and every slot is to
    // end at the given level.
    for (auto& s : slots_)
      if (s.window && !s.window->IsClosing()) CloseAlertWindow(s.window);
    for (auto& s : slots_) s.level = level;
    SetAlertIndicator(level);
    return;
  }
  if (slot < 0 || slot >= kAlertSlots) return;
  AlertSlot& s = slots_[slot];
  if (level == host::AlertIdle || level == host::AlertNormal) {
    if (s.window) {
      s.level = level;
      if (!s.window->IsClosing()) CloseAlertWindow(s.window);
    }
  } else if (level == host::AlertWarning || level == host::AlertAlert) {
    s.level = level;
    if (!s.window) {
      if (unattended_) {
        // A script or a terminal user of a command-line run sees why it failed.
        std::string line = text;
        std::erase(line, '\r');
        while (!line.empty() && line.back() == '\n') line.pop_back();
        std::fprintf(stderr, "Tolvamir: %s\n", line.c_str());
      }
      s.window = new TAlertWin(this);
      s.window->ShowAlert(slot, level, durationMs, QString::fromStdString(text));
      if (s.window) s.window->show();
    }
  }
  RecomputeIndicator();
}

void TMainfrm::RecomputeIndicator() {
  int top = host::AlertIdle;
  for (const auto& s : slots_) top = std::max(top, s.level);
  if (top != indicatorLevel_ || (top != host::AlertIdle && !VisualAlertTimer->isActive()))
    SetAlertIndicator(top);
}

void TMainfrm::CloseAlertWindow(TAlertWin* window) {
  if (!window) return;
  for (auto& s : slots_) {
    if (s.window != window) continue;
    // The window's close sets its slot back to Normal through ShowAlert; it is closing_
    // by then, so that call does not close it again.
    window->CloseByOwner();
    s.window = nullptr;
    window->hide();
    window->deleteLater();
  }
  RecomputeIndicator();
}

void TMainfrm::SetAlertIndicator(int level) {
  soundName_.clear();
  indicatorLevel_ = level;
  if (level == host::AlertIdle) {
    BringIndicatorToFront(LogoMainImage);
    VisualAlertTimer->stop();
    return;
  }
  VisualAlertTimer->start();
  if (level == host::AlertWarning && GetPlayWarningSnd()) soundName_ = GetWarningSoundFile();
  if (level == host::AlertAlert && GetPlayAlertSound()) soundName_ = GetAlertSoundFile();
  if (!mainform::FileExists(soundName_)) soundName_.clear();
}

void TMainfrm::BringIndicatorToFront(QLabel* image) {
  image->show();
  image->raise();
  frontImage_ = image;
}

void TMainfrm::OnVisualAlertTimerTick() {
  if (visualTickActive_) return;
  visualTickActive_ = true;
  const int level = indicatorLevel_;
  if (level != lastTickLevel_) {
    lastTickLevel_ = level;
    animStep_ = animPhase_ = soundTick_ = 0;
    LogoMainImage->show();
    for (QLabel* g : LogoGBallImage) g->setVisible(level == host::AlertNormal);
    LogoWarnImage->setVisible(level == host::AlertWarning);
    LogoAlertImage->setVisible(level == host::AlertAlert);
  }
  if (level == host::AlertIdle) {
    BringIndicatorToFront(LogoMainImage);
    VisualAlertTimer->stop();
    soundName_.clear();
  } else if (level == host::AlertNormal) {
    ++animStep_;
    if (animStep_ % 2 == 0 && animStep_ <= 16) BringIndicatorToFront(LogoGBallImage[animStep_ / 2 - 1]);
    if (animStep_ >= 18) {
      BringIndicatorToFront(LogoMainImage);
      animStep_ = 0;
    }
    soundName_.clear();
  } else {
    QLabel* flash = level == host::AlertWarning ? LogoWarnImage : LogoAlertImage;
    if (animPhase_ == 0) {
      if (animStep_ >= 3) {
        BringIndicatorToFront(LogoMainImage);
        animPhase_ = 1;
        animStep_ = 0;
      } else {
        ++animStep_;
      }
    } else if (++animStep_ >= 2) {
      BringIndicatorToFront(flash);
      animPhase_ = 0;
      animStep_ = 0;
    }
  }
  if (soundTick_ % 20 == 0 && !soundName_.empty()) PlaySoundFile(soundName_);
  ++soundTick_;
  if (linkState_.rcvrType == 0 && ++bevelTick_ % 3 == 0) {
    const bool lowered = (StatusPanel[2]->frameShadow() == QFrame::Sunken);
    StatusPanel[2]->setFrameShadow(lowered ? QFrame::Raised : QFrame::Sunken);
  }
  visualTickActive_ = false;
}

bool TMainfrm::StatusPanel2Lowered() const { return StatusPanel[2]->frameShadow() == QFrame::Sunken; }

void TMainfrm::StopSound() {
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

void TMainfrm::PlaySoundFile(const std::string& path) {
  if (!mainform::FileExists(path)) return;
  lastSoundPlayed_ = path;
  // Without an audio device the effect stays silent; that is not an error.
  MainMediaPlayer->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
  MainMediaPlayer->play();
}
