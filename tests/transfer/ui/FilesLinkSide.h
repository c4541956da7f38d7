#pragma once
// The main window's side of the receiver files window and of the transfer window, on one
// link control, for tests that drive the files window against a simulated receiver.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/ui/Hostsvc.h"

#include "link/Linkctl.h"
#include "link/Rxmsgmgr.h"
#include "transfer/Zmdmxfer.h"
#include "transfer/ui/Rcvrfils.h"

// The main window's side of the files window and of the transfer window, on one link.
class LinkSide : public RcvrFilesMainSide, public ZmXferHost {
 public:
  C_LinkControl* link = nullptr;
  bool polling = true;

  bool PortOpen() override { return link->LinkParser() != nullptr; }
  C_SerialPort* Port() override { return link->LinkPort(); }
  void Request(const void* owner, int msgId, long param, std::function<void(int, int)> handler) override {
    RcvrRequestTable* t = &link->Requests();
    RequestRcvrData(*t, owner, static_cast<RcvrMsgId>(msgId),
                    [h = std::move(handler), t](RcvrMsgId id, int ok) {
                      h(id, ok ? 1 : RequestEnd(*t) == RcvrRequestEnd::Withdrawn ? -1 : 0);
                    },
                    1, 4,
                    msgId == kMsgFif ? RcvrQueryParam(param) : RcvrQueryParam());
  }
  void CancelRequests(const void* owner) override { CancelOwnerRequests(link->Requests(), owner); }
  void SendZdaQuery() override {
    if (link->LinkSender()) link->LinkSender()->SendQuery(kMsgZda);
  }
  std::int64_t CopyGis(GisReplyRec& r) override { return CopyRcvrReply(link->Requests(), kMsgGis, r); }
  std::int64_t CopyFif(FifReplyRec& r) override { return CopyRcvrReply(link->Requests(), kMsgFif, r); }
  std::int64_t CopyFrm(FrmReplyRec& r) override { return CopyRcvrReply(link->Requests(), kMsgFrm, r); }
  void SendFilDelete(int n) override { link->LinkSender()->SendFilDelete(n); }
  void SendFilClose() override { link->LinkSender()->SendFilClose(); }
  void SendFilDeleteAll() override { link->LinkSender()->SendFilDeleteAll(); }
  // A link cut under a test may be closed: the parser's stamps then read as none.
  std::int64_t AckStamp() override { return link->LinkParser() ? link->LinkParser()->GetAckStamp() : -1; }
  int FilBusy() override { return link->LinkParser() ? link->LinkParser()->GetFilBusy() : 0; }
  std::int64_t FilStamp() override { return link->LinkParser() ? link->LinkParser()->GetFilStamp() : -1; }
  int TurnTimeMs() override { return 100; }
  void StopPolling() override { polling = false; }
  void StartPolling() override { polling = true; }
  bool PollingBusy() override { return false; }
  void Diag(int, const std::string& t) override { diag += t; }
  bool JobRunning() override { return false; }
  RcvrFilesJob JobOptions() override { return {}; }
  void ClearJobOptions() override {}
  void FailJob() override { ++jobFailures; }
  void ContinueJob() override {}
  void FilesWindowClosed(bool) override {}
  void PollReplies() override { PollRcvrReplies(link->Requests()); }
  void Failure(const std::string& t) override { failures += t; }
  void Diag(int, int, bool, const std::string& t) override { diag += t; }

  std::int64_t NakStamp() override { return link->LinkParser() ? link->LinkParser()->GetNakStamp() : -1; }

  std::string diag;
  int jobFailures = 0;
  std::string failures;  // why transfers failed
};


// Collects the alerts the windows raise, slot by slot.
struct AlertHost final : host::Services {
  std::string alerts;
  void ShowAlert(int slot, int, int, const std::string& t) override {
    alerts += "[" + std::to_string(slot) + "] " + t;
  }
};

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
