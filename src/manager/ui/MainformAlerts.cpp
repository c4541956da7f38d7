// Tolvamir's main window, alerts and indicator: the 17 alert slots and their windows, the
// logo indicator and the warning and alert sounds (common/ui/Alertind.h), set up for
// Tolvamir: a window that closes sets its slot back to Normal.
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/Utility.h"
#include "common/ui/Alertind.h"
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
  alerts_ = new TAlertIndicator(this, TopStatusBar,
                                {.rules = alerts::kTolvamir.rules,
                                 .rim = QColor(0, 40, 120), .fill = QColor(60, 120, 220),
                                 .playWarning = GetPlayWarningSnd, .warningFile = GetWarningSoundFile,
                                 .playAlert = GetPlayAlertSound, .alertFile = GetAlertSoundFile});
  LogoPanel = alerts_->LogoPanel;
  alerts_->SetOnWindowOpened([this](int, const std::string& text) {
    if (!unattended_) return;
    // A script or a terminal user of a command-line run sees why it failed.
    std::string line = text;
    std::erase(line, '\r');
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "Tolvamir: %s\n", line.c_str());
  });
  // While the receiver type is unknown the receiver panel blinks.
  alerts_->SetOnTick([this] {
    if (linkState_.rcvrType == 0 && ++bevelTick_ % 3 == 0) {
      const bool lowered = (StatusPanel[2]->frameShadow() == QFrame::Sunken);
      StatusPanel[2]->setFrameShadow(lowered ? QFrame::Raised : QFrame::Sunken);
    }
  });
  LogoMainImage = alerts_->images.main;
  LogoWarnImage = alerts_->images.warn;
  LogoAlertImage = alerts_->images.alert;
  LogoGBallImage = alerts_->images.balls;
  VisualAlertTimer = alerts_->VisualAlertTimer;
}

void TMainfrm::ShowAlert(int slot, int level, int durationMs, const std::string& text) {
  alerts_->ShowAlert(slot, level, durationMs, text);
}
void TMainfrm::CloseAlertWindow(TAlertWin* window) { alerts_->CloseAlertWindow(window); }
void TMainfrm::SetAlertIndicator(int level) { alerts_->SetIndicator(level); }
void TMainfrm::OnVisualAlertTimerTick() { alerts_->OnVisualAlertTimerTick(); }
void TMainfrm::PlaySoundFile(const std::string& path) { alerts_->PlaySoundFile(path); }
void TMainfrm::StopSound() { alerts_->StopSound(); }

int TMainfrm::AlertIndicatorLevel() const { return alerts_->IndicatorLevel(); }
TAlertWin* TMainfrm::AlertWindow(int slot) const { return alerts_->SlotWindow(slot); }
int TMainfrm::SlotLevel(int slot) const { return alerts_->SlotLevel(slot); }
QLabel* TMainfrm::FrontIndicatorImage() const { return alerts_->FrontImage(); }
const std::string& TMainfrm::SoundName() const { return alerts_->SoundName(); }
const std::string& TMainfrm::LastSoundPlayed() const { return alerts_->LastSoundPlayed(); }

void TMainfrm::BringIndicatorToFront(QLabel* image) {
  image->show();
  image->raise();
}

bool TMainfrm::StatusPanel2Lowered() const { return StatusPanel[2]->frameShadow() == QFrame::Sunken; }
