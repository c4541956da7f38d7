#pragma once
// One copy's side of the request interface between copies, without the window: it opens
// the channel as the master or as a client, steps the role from the window's 500 ms
// interface timer, hands the master's queue to the auto-sequence one request at a time,
// and takes the master role over when a client finds the master gone. The window
// implements FtpRtHost and shows what it is told.
#include <cstdint>
#include <memory>
#include <string>

#include "ftp/Ftpchan.h"
#include "ftp/Ftpipc.h"
#include "ftp/Ftpjob.h"

class FtpRtHost {
 public:
  virtual ~FtpRtHost() = default;
  virtual void Log(const std::string& text) = 0;
  virtual void Alert(int slot, int level, int durationMs, const std::string& text) = 0;
  // A client writes no log; a copy that takes the master role over opens it again.
  virtual void CloseLog() {}
  virtual void OpenLog() {}
  virtual void Status(const std::string& /*text*/) {}
  // This copy took the master role over: its own request becomes its job.
  virtual void TookOver() {}
};

class C_FtpRtInterface : private FtpChanHost {
 public:
  enum Role { kClosed = 0, kFailed = 1, kMaster = 2, kClient = 3 };
  enum Tick { kIdle, kStopTimer, kClientEnded };

  // The copy's own request, handed over when it becomes a client.
  struct Request {
    int kind = FtpJobSpec::kUpload;  // FtpJobSpec kinds
    std::string site, path, file;
  };

  explicit C_FtpRtInterface(FtpRtHost& host) : h_(host) {}
  ~C_FtpRtInterface() override = default;

  // The master when no other copy serves channel, else a client that hands own over.
  bool Open(const std::string& channel, const Request& own);
  // The master tells its clients it goes (requests still queued fail); a client closes
  // its link. True when the master left requests undone.
  bool Close();
  // Every 500 ms. kClientEnded: the client's work is over, ClientEnd says how.
  Tick OnTimerTick();

  // A client's exit status when the master acknowledged its request and then gave no
  // result: the request may have been carried out, or may still be; sending it again could
  // carry it out twice. 1 means it was not (or not known to be) acknowledged.
  static constexpr int kExitAcknowledged = 2;
  struct End {
    bool ok = false;
    int status = 1;    // the exit status when not ok
    std::string text;  // for standard error, empty when there is nothing to say
  };
  End ClientEnd() const;
  // A stopped client takes its request back, waiting for the master's answer at most
  // waitMs. False when there was no request under way; what: the outcome in words.
  bool StopClient(int waitMs, std::string& what);

  // Master: the next request as its job (the active request until JobEnded).
  bool NextJob(const FtpSettingsRec& settings, FtpJobSpec& spec);
  bool RequestActive() const { return requestActive_; }
  void JobEnded(bool ok);
  // A copy that took the master role over serves what is queued and its own request,
  // then ends like any client.
  bool TookOver() const { return tookOver_; }
  bool EndsNow() const { return tookOver_ && IsMaster() && Queued() == 0; }

  bool Opened() const { return open_; }
  int Role() const { return role_; }
  bool IsMaster() const { return role_ == kMaster; }
  bool IsClient() const { return role_ == kClient; }
  int Queued() const { return masterRole_.Queue().Count(); }
  C_FTPReqQueue& Queue() { return masterRole_.Queue(); }
  C_FtpMasterLink& MasterLink() { return master_; }
  const std::string& Channel() const { return channel_; }

  // The client's outcome names (C_FtpClientRole::Outcome), -1 while there is no client.
  int ClientOutcome() const { return clientRole_ ? clientRole_->Result() : lastOutcome_; }

 private:
  void Log(const std::string& text) override { h_.Log(text); }
  void Alert(int slot, int level, int ms, const std::string& text) override { h_.Alert(slot, level, ms, text); }
  bool TakeOverMaster() override;

  FtpRtHost& h_;
  std::string channel_;
  Request own_;
  int role_ = kClosed;
  bool open_ = false;
  bool tookOver_ = false;
  C_FtpMasterLink master_;
  C_FtpClientLink client_;
  C_FtpMasterRole masterRole_{*this, master_};
  std::unique_ptr<C_FtpClientRole> clientRole_;
  int lastOutcome_ = -1;
  FtpRequestRec activeRequest_;
  bool requestActive_ = false;
};
