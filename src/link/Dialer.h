#pragma once
// The dialer's call, without its window: initialise the modem, dial, watch its responses
// and redial, on the link the dialer owns while packet polling is stopped. The status
// queue and the connect hand-over are the only data it shares with the window.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/Modemmgr.h"
#include "link/Pnum_mgr.h"

class C_SerialPort;
class C_RcvrMsgSender;

class C_DialStatusQueue {
 public:
  static constexpr int kMaxMessages = 20;
  static constexpr std::size_t kMaxText = 127;

  // Appends a message; when 20 are held the oldest is dropped first.
  void Post(bool log, const std::string& text);
  // Sees every message as it is posted, on the posting thread (tests and traces).
  void SetObserver(std::function<void(const std::string&)> f) { observer_ = std::move(f); }
  // Every held message in order: the logged ones into logged, the text of the last into
  // last. Empties the queue; false when nothing was held.
  bool Take(std::string& last, std::vector<std::string>& logged);

  // The connect hand-over, written by the call.
  struct Handover {
    bool connected = false;
    long speed = 0;  // 0: the link speed is not forced
    int lines = 0;   // CTS, DSR, RLSD bits at the connection
  };
  void HandOver(const Handover& h);
  // True once, when a hand-over not yet applied is there.
  bool TakeHandover(Handover& h);

 private:
  struct Msg {
    bool log;
    std::string text;
  };
  std::mutex mu_;
  std::function<void(const std::string&)> observer_;
  std::vector<Msg> msgs_;
  Handover handover_;
  bool handoverPending_ = false;
};

class C_DialerCall {
 public:
  C_DialerCall(C_ModemListMgr& modems, C_SerialPort* port, C_RcvrMsgSender* sender, ModemEntryRec modem,
               PhoneEntryRec phone, C_DialStatusQueue& queue);

  // Runs the call once; the finished flag is set last.
  void Execute();
  void Cancel() { cancel_ = true; }
  void Terminate() { terminate_ = true; }
  bool Finished() const { return finished_; }
  bool Connected() const { return connected_; }
  // The main window is gone (the call stops before its next attempt).
  void SetMainGoneCheck(std::function<bool()> f) { mainGone_ = std::move(f); }

 private:
  bool Stopped() const { return cancel_ || terminate_; }
  // Sleeps ms in short steps; false when cancelled meanwhile.
  bool Wait(long ms);
  void Post(bool log, const std::string& text) { queue_.Post(log, text); }
  void Connect(long speed);

  C_ModemListMgr& modems_;
  C_SerialPort* port_;
  C_RcvrMsgSender* sender_;
  ModemEntryRec modem_;
  PhoneEntryRec phone_;
  C_DialStatusQueue& queue_;
  std::function<bool()> mainGone_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> terminate_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> connected_{false};
};
