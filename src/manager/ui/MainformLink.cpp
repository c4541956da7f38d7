// Tolvamir's main window, link and timers: the port, receiver detection and baud poll
// through the link control, the port and line panels with the DSR/CTS LEDs, the packet
// and duty-cycle timers.
#include <QFrame>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTimer>

#include "common/Utility.h"
#include "common/ui/Diag_win.h"
#include "link/Linkctl.h"
#include "manager/Mgrutil.h"
#include "manager/Settings.h"
#include "manager/Xfersvc.h"
#include "manager/ui/Mainform.h"
#include "manager/ui/Linkwins.h"
#include "manager/ui/Mainlink.h"
#include "manager/ui/MainformParts.h"
#include "platform/Clock.h"

void TMainfrm::BuildLineLeds() {
  DSRCTSPanel = new QFrame(TopStatusBar);
  DSRCTSPanel->setObjectName("DSRCTSPanel");
  DSRCTSPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  DSRCTSPanel->setToolTip("Both are green when connected and normal");
  DSRCTSPanel->resize(100, 40);
  auto led = [&](const char* name, QColor c, int x, int y) {
    auto* l = new QLabel(DSRCTSPanel);
    l->setObjectName(name);
    l->setPixmap(mainform::Disc(c, 14));
    l->setGeometry(x, y, 14, 14);
    return l;
  };
  (new QLabel("DSR:", DSRCTSPanel))->setGeometry(6, 4, 40, 16);
  (new QLabel("CTS:", DSRCTSPanel))->setGeometry(6, 21, 40, 16);
  DSROnLed = led("DSROnLed", Qt::green, 70, 5);
  DSROffLed = led("DSROffLed", QColor(90, 0, 0), 70, 5);
  CTSOnLed = led("CTSOnLed", Qt::green, 70, 22);
  CTSOffLed = led("CTSOffLed", QColor(90, 0, 0), 70, 22);
  DSROffLed->raise();
  CTSOffLed->raise();
}

// ---- Status panels and line LEDs ----

void TMainfrm::UpdatePortStatusPanel() {
  if (linkState_.portOpen) {
    std::int32_t port, b, par, bits, stop;
    GetCommPortParams(&port, &b, &par, &bits, &stop);
    static const char* parities[] = {"N,", "O,", "E,", "M,"};
    QString t = QString("COM%1:%2:").arg(port + 1).arg(b);
    t += (par >= 0 && par <= 3) ? parities[par] : "N,";
    t += bits == 7 ? "7," : "8,";
    t += stop == 1 ? "1.5" : stop == 2 ? "2" : "1";
    StatusPanel[0]->setText(t);
  } else {
    StatusPanel[0]->setText("Disconnected");
  }
  UpdateLineStatus(false);
}

void TMainfrm::UpdateLineStatus(bool forceOffline) {
  const int watchMask = 1 | 2 | (linkState_.modemConnected ? 8 : 0);
  int watched = linkState_.modemStatusAtOpen & watchMask;
  if (!forceOffline && linkState_.portOpen && link_.readModemStatus) {
    const int bits = link_.readModemStatus();
    watched = bits & watchMask;
    if ((bits ^ lastModemBits_) & 2) BringIndicatorToFront((bits & 2) ? DSROnLed : DSROffLed);
    if ((bits ^ lastModemBits_) & 1) BringIndicatorToFront((bits & 1) ? CTSOnLed : CTSOffLed);
    if ((bits ^ lastModemBits_) & 3) StatusPanel[1]->setText((bits & 3) == 0 ? "Off-line" : "ON-line");
    lastModemBits_ = bits;
  } else {
    StatusPanel[1]->setText("Off-line");
    DSROffLed->raise();
    CTSOffLed->raise();
    lastModemBits_ = 0;
    lineChangeTiming_ = false;
  }
  const int atOpen = linkState_.modemStatusAtOpen & watchMask;
  if (watched == atOpen) {
    lineChangeTiming_ = false;
    if (lineAlertRaised_) {
      lineAlertRaised_ = false;
      ShowAlert(0, host::AlertNormal, 0, std::string());
    }
  } else {
    const std::int64_t now = plat::MonoMs();
    if (!lineChangeTiming_) {
      lineChangeTiming_ = true;
      lineChangeStart_ = now;
    }
    const std::int64_t threshold = (linkState_.modemConnected && firmwareUploadActive_) ? 35000 : 700;
    if (now - lineChangeStart_ > threshold && !lineAlertRaised_) {
      lineAlertRaised_ = true;
      if (linkState_.modemConnected && ((watched ^ atOpen) & 8)) {
        ShowAlert(0, host::AlertWarning, 30000,
                  "RS-232 status line change indicates\r\nthat the modem link has dropped!\r\n");
        if (firmwareUploadActive_) TransferServices().CloseTransferWindowNow();
      } else {
        ShowAlert(0, host::AlertWarning, 30000, "RS-232 status line change!\r\n");
      }
      lineChangeStart_ = now;
    }
  }
  if (linkState_.rcvrType != 0) StatusPanel[2]->setFrameShadow(QFrame::Sunken);
  // A closed port shows at once that no receiver is known any more.
  if (++lineCalls_ % 5 == 0 || !linkState_.portOpen) {
    const QString t = QString(linkState_.modemConnected ? "Modem: " : "Direct: ") +
                      QString::fromStdString(GetRcvrModelName(linkState_.rcvrType));
    if (StatusPanel[2]->text() != t) StatusPanel[2]->setText(t);
    if (linkState_.modemConnected) linkState_.modemIdentified = true;
  }
}

// ---- Timers ----

void TMainfrm::OnDutyCycleTimerTick() {
  if (dutyTickActive_) return;
  dutyTickActive_ = true;
  linkCtl_->OnDutyCycleTimerTick();
  dutyTickActive_ = false;
}

void TMainfrm::RunDeferredCloses() {
  // In their fixed order; the diagnostic window last.
  for (const mainform::StatusWindowRec& s : mainform::kStatusWindows) {
    QWidget* w = Form(s.form);
    if (w && deferredClose_[w]) {
      deferredClose_[w] = false;
      w->close();
    }
  }
  if (diagCloseRequested_) {
    diagCloseRequested_ = false;
    if (diagWin_) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(diagWin_->parentWidget())) sub->close();
      else diagWin_->close();
    }
  }
}

void TMainfrm::StopPacketTimer() {
  linkCtl_->StopPacketTimer();
  PacketTimer->stop();
}

void TMainfrm::StartPacketTimer() { linkCtl_->StartPacketTimer(); }

void TMainfrm::OnPacketTimerTick() {
  if (packetTimerBusy_ || !link_.pollStep) return;
  packetTimerBusy_ = true;
  link_.pollStep();
  SyncLinkState();
  packetTimerBusy_ = false;
}

// ---- Link ----

void TMainfrm::ResetIdleTimer() { linkCtl_->ResetIdleTimer(); }

void TMainfrm::UseCommPortFactory(CommPortFactory factory) {
  if (linkCtl_ && linkCtl_->IsPortOpen()) return;
  linkCtl_.reset();
  if (!linkHost_) linkHost_ = std::make_unique<C_MainLinkHost>(*this);
  linkCtl_ = std::make_unique<C_LinkControl>(linkHost_.get(), std::move(factory));
  linkCtl_->SetModemList(ModemListManager(*this));
  link_.openCommPort = [this](bool autoDetect) { return OpenCommPort(autoDetect); };
  link_.closeCommLink = [this] {
    if (linkCtl_->IsModemConnected()) linkHost_->CloseModemLink();
    else if (linkCtl_->IsPortOpen()) CloseCommPort();  // a lost device has closed it already
    SyncLinkState();
  };
  link_.sendNmeaOff = [this] {
    C_RcvrMsgSender* sender = linkCtl_->LinkSender();
    if (!sender) return;
    // The receiver's port letter comes from its port reply (a baud poll or the port query
    // after open); without it the sentence would carry a blank field, so nothing is sent.
    if (sender->GetPortLetter() == ' ') {
      C_RcvrInMsgParser* parser = linkCtl_->LinkParser();
      if (!parser || !parser->HasPortLetter()) return;
      sender->SetPortLetter(static_cast<char>(parser->GetPortLetter()));
    }
    sender->SendNmeMsgOff();
  };
  link_.pollStep = [this] { linkCtl_->OnPacketTimerTick(); };
  link_.readModemStatus = [this] {
    C_SerialPort* port = linkCtl_->LinkPort();
    return port ? port->GetModemStatusRaw() : 0;
  };
  SyncLinkState();
}

void TMainfrm::SyncLinkState() {
  const C_LinkControl& l = *linkCtl_;
  linkState_.portOpen = l.IsPortOpen();
  linkState_.modemConnected = l.IsModemConnected();
  linkState_.modemIdentified = l.IsModemIdentified();
  linkState_.rcvrType = linkCtl_->MainRcvrType();
  if (C_SerialPort* port = linkCtl_->LinkPort()) {
    linkState_.portIndex = port->GetPortIndex();
    linkState_.baud = port->GetBaudRate();
    linkState_.turnTimeMs = linkCtl_->TurnTimeMs();
    linkState_.modemStatusAtOpen = l.LineBitsAtOpen();
  }
}

bool TMainfrm::OpenCommPort(bool autoDetect) {
  std::int32_t port = 0, b = 9600, par = 0, bits = 8, stop = 0;
  GetCommPortParams(&port, &b, &par, &bits, &stop);
  linkState_.parity = par;
  linkState_.dataBits = bits;
  linkState_.stopBits = stop;
  linkState_.useRtsCts = GetUseRtsCtsHandshake() != 0;
  linkState_.useDtrDsr = GetUseDtrDsrHandshake() != 0;
  const bool opened = linkCtl_->OpenCommPort(autoDetect);
  SyncLinkState();
  UpdatePortStatusPanel();
  return opened;
}

void TMainfrm::CloseCommPort() {
  linkCtl_->CloseCommPort();
  SyncLinkState();
  UpdatePortStatusPanel();
}

bool TMainfrm::PollReceiverBaud(bool askToChange, long& b, char& portLetter) {
  const bool found = linkCtl_->PollReceiverBaud(askToChange, b, portLetter);
  SyncLinkState();
  return found;
}

bool TMainfrm::IdentifyModem() {
  const bool ok = linkCtl_->IdentifyModem();
  SyncLinkState();
  return ok;
}
