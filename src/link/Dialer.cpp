#include "link/Dialer.h"

#include <cstdio>

#include "link/Msg_send.h"
#include "link/Serport.h"
#include "platform/Clock.h"

void C_DialStatusQueue::Post(bool log, const std::string& text) {
  {
    std::lock_guard<std::mutex> l(mu_);
    if (static_cast<int>(msgs_.size()) >= kMaxMessages) msgs_.erase(msgs_.begin());
    msgs_.push_back({log, text.substr(0, kMaxText)});
  }
  if (observer_) observer_(text);
}

bool C_DialStatusQueue::Take(std::string& last, std::vector<std::string>& logged) {
  std::lock_guard<std::mutex> l(mu_);
  if (msgs_.empty()) return false;
  for (const Msg& m : msgs_) {
    last = m.text;
    if (m.log) logged.push_back(m.text);
  }
  msgs_.clear();
  return true;
}

void C_DialStatusQueue::HandOver(const Handover& h) {
  std::lock_guard<std::mutex> l(mu_);
  handover_ = h;
  handoverPending_ = true;
}

bool C_DialStatusQueue::TakeHandover(Handover& h) {
  std::lock_guard<std::mutex> l(mu_);
  if (!handoverPending_) return false;
  handoverPending_ = false;
  h = handover_;
  return true;
}

C_DialerCall::C_DialerCall(C_ModemListMgr& modems, C_SerialPort* port, C_RcvrMsgSender* sender,
                           ModemEntryRec modem, PhoneEntryRec phone, C_DialStatusQueue& queue)
    : modems_(modems), port_(port), sender_(sender), modem_(std::move(modem)), phone_(std::move(phone)),
      queue_(queue) {}

bool C_DialerCall::Wait(long ms) {
  const std::int64_t until = plat::MonoMs() + ms;
  while (plat::MonoMs() < until) {
    if (Stopped()) return false;
    const std::int64_t left = until - plat::MonoMs();
    plat::SleepMs(left < 50 ? left : 50);
  }
  return !Stopped();
}

void C_DialerCall::Connect(long speed) {
  connected_ = true;
  Wait(300);
  long drained = 0;
  port_->DrainInput(&drained);
  C_DialStatusQueue::Handover h;
  h.connected = true;
  h.speed = speed;
  h.lines = port_->GetModemStatusRaw() & (kLinkCts | kLinkDsr | kLinkCarrier);
  queue_.HandOver(h);
}

void C_DialerCall::Execute() {
  char text[160];
  bool lastTimedOut = false;
  Wait(300);
  for (int attempt = 1; attempt <= modem_.maxRedials; ++attempt) {
    if ((mainGone_ && mainGone_()) || connected_ || Stopped()) break;
    lastTimedOut = false;
    if (attempt >= 2) {
      modems_.SendHangUpString();
      const std::int64_t start = plat::MonoMs();
      for (;;) {
        if (!Wait(1000)) break;
        const long left = modem_.redialPause - static_cast<long>((plat::MonoMs() - start) / 1000);
        if (left < 1) break;
        std::snprintf(text, sizeof text, "  Redial Pause (%ld)", left);
        Post(false, text);
      }
      if (Stopped()) break;
    }
    std::snprintf(text, sizeof text, "  Call Attempt %d", attempt);
    Post(true, text);
    Wait(300);
    Post(true, "    Initializing the modem.");
    if (!modems_.InitModem()) {
      Post(true, "  Modem initialization failed");
      continue;
    }
    if (!Wait(200)) break;
    long drained = 0;
    port_->DrainInput(&drained);
    Post(true, "    Dialing the modem.");
    if (sender_)
      sender_->SendModemString(modem_.delayChar, modem_.delayMs,
                               modem_.dialPrefix + phone_.dialString + modem_.dialSuffix);
    modems_.ResetMatchers();
    const std::int64_t start = plat::MonoMs();
    long shown = -1;
    bool attemptOver = false;
    while (!attemptOver && !Stopped()) {
      const long elapsed = static_cast<long>((plat::MonoMs() - start) / 1000);
      const long left = modem_.maxConnectWait - elapsed;
      if (left <= 0) {
        lastTimedOut = true;
        break;
      }
      if (left != shown) {
        shown = left;
        std::snprintf(text, sizeof text, "  Awaiting connect (%ld)", left);
        Post(false, text);
      }
      const int kind = modems_.MatchResponse();
      if (kind == kRespError) {
        Post(true, "  Modem Provided Error Response");
        Wait(200);
        cancel_ = true;
        attemptOver = true;
      } else if (kind >= kRespFail1 && kind < kRespConnect) {
        static const char* const kFail[] = {"  CARRIER NOT DETECTED", "  NO DIALTONE DETECTED",
                                            "  REMOTE PHONE LINE BUSY", "  REMOTE DID NOT ANSWER"};
        Post(true, kFail[kind - kRespFail1]);
        Wait(200);
        attemptOver = true;
      } else if (kind == kRespConnect) {
        connected_ = true;
        std::string status = "  CONNECT";
        Wait(300);
        while (port_->BytesAvailable() > 0 && status.size() < 50) {
          const unsigned char b = port_->ReadByte();
          if (b >= 0x20 && b < 0x7F) status += static_cast<char>(b);
        }
        Post(true, status);
        Connect(0);
        attemptOver = true;
      } else if (kind >= kRespSpeed1 && kind < kRespSpeed1 + 7) {
        const long speed = modem_.speed[static_cast<std::size_t>(kind - kRespSpeed1)];
        connected_ = true;
        std::snprintf(text, sizeof text, "  CONNECT %ld", speed);
        Post(true, text);
        port_->SetLineParams(speed, phone_.parity, phone_.dataBits, phone_.stopCode);
        Connect(speed);
        attemptOver = true;
      } else {
        plat::SleepMs(20);
      }
    }
  }
  if (Stopped()) {
    if (connected_) modems_.HangUp();
    connected_ = false;
    Post(true, "DIALING TERMINATED ... Please Wait!");
  } else if (!connected_ && lastTimedOut) {
    Post(true, "  Timeout on connection");
    plat::SleepMs(200);
  }
  finished_ = true;
}
