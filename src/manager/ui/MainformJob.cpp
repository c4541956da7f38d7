// Tolvamir's main window, command line: the parse at construction and the job that the
// dialer, terminal and receiver files windows carry on.
#include "manager/Xfersvc.h"
#include "manager/ui/Mainform.h"

#include <cstdio>

#include "common/Diagnost.h"
#include "common/ui/Rxtblcfw.h"
#include "link/Linkctl.h"
#include "link/Rxmsgmgr.h"
#include "transfer/ui/Rcvrfils.h"

bool TMainfrm::ParseCommandLine(const std::vector<std::string>& args) {
  const int entries = link_.phoneEntryCount ? link_.phoneEntryCount() : phoneList_->Count();
  std::string alert;
  if (ParseCmdLineWords(args, entries, job_, alert)) return true;
  ShowAlert(kCmdLineAlertSlot, kCmdLineAlertLevel, kCmdLineAlertMs, alert);
  return false;
}

bool TMainfrm::RunCommandLineJob() {
  if (!job_.jobGiven) return false;
  ResetIdleTimer();
  DisableMenus();
  if (job_.dial) {
    if (!link_.dialEntry || !link_.dialEntry(job_.dialEntry)) {
      ShowAlert(8, host::AlertAlert, 30000,
                "Modem Identification Error in locating the default modem.\n\nSee the Modem "
                "Configuration menu for the currently selected modem.");
      FailCommandLineJob(8);
      return false;
    }
    return true;
  }
  if (job_.scriptUpload) {
    if (!link_.startScriptUpload || !link_.startScriptUpload(job_.scriptPath)) {
      ShowAlert(12, host::AlertAlert, 30000,
                "Cannot create Terminal Window -- Needed for\n Script file upload process.\n");
      // An unattended caller is not left waiting: the program ends after the alert.
      FailCommandLineJob(12);
      return false;
    }
    return true;
  }
  if (!job_.FileWorkLeft()) {
    if (job_.ringBufferDownload || job_.ringBufferWindow) return true;
    close();
    return false;
  }
  if (!TransferServices().OpenReceiverFiles()) {
    // Without the receiver files window the download and deletion cannot run: the job ends
    // with its alert and a failed exit status instead of waiting for ever.
    ShowAlert(12, host::AlertAlert, 5000,
              "Cannot open Receiver Files Window -- Needed for\n file download and deletion process.\n");
    FailCommandLineJob(12);
    return false;
  }
  return true;
}

void TMainfrm::MarkCommandLineJobFailed(const std::string& reason) {
  jobFailed_ = true;
  if (reason.empty()) return;
  DiagPrintf(100, 100, true, "%s\n", reason.c_str());
  if (unattended_) std::fprintf(stderr, "Tolvamir: %s\n", reason.c_str());
}

void TMainfrm::FailCommandLineJob(int alertSlot) {
  MarkCommandLineJobFailed();
  closeWaitsForSlot_ = alertSlot;
  close();
}

// ---- The receiver files window's side of the main window ----
namespace {

CmdLineSelection Window(const CmdLineGpsTime& a, const CmdLineGpsTime& b) {
  CmdLineSelection s;
  s.window = true;
  s.fromWeek = a.week;
  s.fromSeconds = a.seconds;
  s.toWeek = b.week;
  s.toSeconds = b.seconds;
  return s;
}

class MainFilesSide final : public RcvrFilesMainSide {
 public:
  C_LinkControl* Link() { return Mainfrm ? &Mainfrm->LinkControl() : nullptr; }
  C_RcvrInMsgParser* Parser() { return Link() ? Link()->LinkParser() : nullptr; }
  C_RcvrMsgSender* Sender() { return Link() ? Link()->LinkSender() : nullptr; }
  bool PortOpen() override { return Parser() != nullptr; }
  C_SerialPort* Port() override { return Link() ? Link()->LinkPort() : nullptr; }
  void Request(const void* owner, int msgId, long param, std::function<void(int, int)> handler) override {
    if (!Link()) return;
    RcvrRequestTable* t = &Link()->Requests();
    RequestRcvrData(*t, owner, static_cast<RcvrMsgId>(msgId),
                    [h = std::move(handler), t](RcvrMsgId id, int ok) {
                      h(id, ok ? 1 : RequestEnd(*t) == RcvrRequestEnd::Withdrawn ? -1 : 0);
                    },
                    1, 4,
                    msgId == kMsgFif ? RcvrQueryParam(param) : RcvrQueryParam());
  }
  void CancelRequests(const void* owner) override {
    if (Link()) CancelOwnerRequests(Link()->Requests(), owner);
  }
  void SendZdaQuery() override {
    if (Sender()) Sender()->SendQuery(kMsgZda);
  }
  std::int64_t CopyGis(GisReplyRec& r) override { return Link() ? CopyRcvrReply(Link()->Requests(), kMsgGis, r) : -1; }
  std::int64_t CopyFif(FifReplyRec& r) override { return Link() ? CopyRcvrReply(Link()->Requests(), kMsgFif, r) : -1; }
  std::int64_t CopyFrm(FrmReplyRec& r) override { return Link() ? CopyRcvrReply(Link()->Requests(), kMsgFrm, r) : -1; }
  void SendFilDelete(int n) override {
    if (Sender()) Sender()->SendFilDelete(n);
  }
  void SendFilClose() override {
    if (Sender()) Sender()->SendFilClose();
  }
  void SendFilDeleteAll() override {
    if (Sender()) Sender()->SendFilDeleteAll();
  }
  std::int64_t AckStamp() override { return Parser() ? Parser()->GetAckStamp() : -1; }
  int FilBusy() override { return Parser() ? Parser()->GetFilBusy() : 0; }
  std::int64_t FilStamp() override { return Parser() ? Parser()->GetFilStamp() : -1; }
  int TurnTimeMs() override { return Mainfrm ? Mainfrm->LinkState().turnTimeMs : 0; }
  void StopPolling() override {
    if (Mainfrm) Mainfrm->StopPacketTimer();
  }
  void StartPolling() override {
    if (Mainfrm) Mainfrm->StartPacketTimer();
  }
  bool PollingBusy() override { return Mainfrm && Mainfrm->PacketTimerBusy(); }
  void Diag(int level, const std::string& text) override { DiagPrintf(level, level, true, "%s", text.c_str()); }
  bool JobRunning() override { return Mainfrm && Mainfrm->CommandLineJob().jobGiven; }
  RcvrFilesJob JobOptions() override {
    RcvrFilesJob j;
    if (!Mainfrm) return j;
    const CmdLineJob& c = Mainfrm->CommandLineJob();
    j.download.recentHours = c.downloadAgeLess;
    j.download.oldHours = c.downloadAgeMore;
    if (c.downloadWindow) {
      j.download = Window(c.downloadFrom, c.downloadTo);
      j.download.recentHours = j.download.oldHours = -1;
    }
    j.remove.oldHours = c.deletionAge;
    if (c.deletionWindow) j.remove = Window(c.deletionFrom, c.deletionTo);
    return j;
  }
  void ClearJobOptions() override {
    if (!Mainfrm) return;
    CmdLineJob& c = Mainfrm->CommandLineJob();
    c.downloadAgeLess = c.downloadAgeMore = c.deletionAge = -1.0;
    c.downloadWindow = c.deletionWindow = false;
  }
  void FailJob() override {
    if (Mainfrm) Mainfrm->MarkCommandLineJobFailed();
  }
  void SetDownloadActive(bool on) override {
    if (Mainfrm) Mainfrm->SetReceiverFileDownloadActive(on);
  }
  bool DownloadActive() override { return Mainfrm && Mainfrm->ReceiverFileDownloadActive(); }
  void NothingToDownload() override {
    if (Mainfrm) Mainfrm->MarkCommandLineJobFoundNothing();
  }
  void ProcessingFailed() override {
    if (Mainfrm) Mainfrm->MarkCommandLineJobProcessingFailed();
  }
  void ContinueJob() override {
    if (Mainfrm) Mainfrm->RunCommandLineJob();
  }
  void FilesWindowClosed(bool) override {}
  bool OpenRinexSiteTable(QWidget* opener) override {
    auto* w = Mainfrm ? qobject_cast<TRinexTblCfgWin*>(Mainfrm->Form("TRinexTblCfgWin")) : nullptr;
    if (!w) return false;
    w->SetOpener(opener);
    w->show();
    // The files window stays on top; the table window it opened comes above it.
    w->raise();
    w->activateWindow();
    return true;
  }
};

MainFilesSide g_filesSide;

}  // namespace

void InstallMainFilesSide() { InstallRcvrFilesMainSide(&g_filesSide); }
