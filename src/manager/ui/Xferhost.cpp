// The main window's side of the ZModem transfer window: the receiver link's reply polling
// and stamps, the turn-around time, the debug flag, the alert level, the timed message.
#include <QApplication>

#include <cstdio>
#include <string>

#include "common/ui/Hostsvc.h"
#include "common/ui/Tmsg_win.h"
#include "link/Linkctl.h"
#include "manager/ui/Mainform.h"
#include "transfer/Zmdmxfer.h"
#include "transfer/ui/Fwupldw.h"
#include "transfer/ui/Rcvrfils.h"

namespace {

class MainXferHost final : public ZmXferHost {
 public:
  C_RcvrInMsgParser* Parser() { return Mainfrm ? Mainfrm->LinkControl().LinkParser() : nullptr; }
  void PollReplies() override {
    if (Mainfrm) PollRcvrReplies(Mainfrm->LinkControl().Requests());
  }
  std::int64_t AckStamp() override { return Parser() ? Parser()->GetAckStamp() : -1; }
  std::int64_t NakStamp() override { return Parser() ? Parser()->GetNakStamp() : -1; }
  int FilBusy() override { return Parser() ? Parser()->GetFilBusy() : 0; }
  std::int64_t FilStamp() override { return Parser() ? Parser()->GetFilStamp() : -1; }
  int TurnTimeMs() override { return Mainfrm ? Mainfrm->LinkState().turnTimeMs : -1; }
  void Failure(const std::string& text) override {
    ZmXferHost::Failure(text);
    // A script running a job sees why its transfer failed.
    if (Mainfrm && Mainfrm->CommandLineJob().jobGiven) {
      std::string line = text;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      while (!line.empty() && line.front() == ' ') line.erase(line.begin());
      std::fprintf(stderr, "Tolvamir: %s\n", line.c_str());
    }
  }
  bool DebugLines() override { return Mainfrm && Mainfrm->ZModemTrace(); }
  bool MayTakeFocus() override {
    // A question waiting for its answer (the exit question) keeps the focus and stays on top.
    if (QApplication::activeModalWidget()) return false;
    return !Mainfrm || Mainfrm->AlertIndicatorLevel() <= host::AlertNormal;
  }
  void ShowTimedMessage(const std::string& text, const std::string& title, int ms) override {
    if (TimedMsgWin)
      TimedMsgWin->ShowTimedMessage(QString::fromStdString(text), QString::fromStdString(title), ms);
  }
  void CloseTimedMessage() override {
    if (TimedMsgWin) TimedMsgWin->close();
  }
  bool TimedMessageVisible() override { return TimedMsgWin && TimedMsgWin->isVisible(); }
  bool AppMinimised() override { return Mainfrm && Mainfrm->Minimised(); }
  bool MainExiting() override { return !Mainfrm || Mainfrm->Closing(); }
};

MainXferHost g_host;

// The firmware upload window's side: the link, the packet timer, the flags and the end of
// the program after a burn.
class MainFwHost final : public FwUpldHost {
 public:
  RcvrRequestTable* Requests() override { return Mainfrm ? &Mainfrm->LinkControl().Requests() : nullptr; }
  C_RcvrInMsgParser* Parser() override { return Mainfrm ? Mainfrm->LinkControl().LinkParser() : nullptr; }
  C_RcvrMsgSender* Sender() override { return Mainfrm ? Mainfrm->LinkControl().LinkSender() : nullptr; }
  C_SerialPort* Port() override { return Mainfrm ? Mainfrm->LinkControl().LinkPort() : nullptr; }
  int TurnTimeMs() override { return Mainfrm ? Mainfrm->LinkState().turnTimeMs : 500; }
  bool ModemLink() override { return Mainfrm && Mainfrm->LinkState().modemConnected; }
  void LineFormat(int& parity, int& dataBits, int& stopBits) override {
    if (!Mainfrm) return FwUpldHost::LineFormat(parity, dataBits, stopBits);
    parity = Mainfrm->LinkState().parity;
    dataBits = Mainfrm->LinkState().dataBits;
    stopBits = Mainfrm->LinkState().stopBits;
  }
  void StopPacketTimer() override {
    if (Mainfrm) Mainfrm->StopPacketTimer();
  }
  void StartPacketTimer() override {
    if (Mainfrm) Mainfrm->StartPacketTimer();
  }
  bool PacketTimerBusy() override { return Mainfrm && Mainfrm->PacketTimerBusy(); }
  void SetFirmwareUploadActive(bool on) override {
    if (Mainfrm) Mainfrm->SetFirmwareUploadActive(on);
  }
  void SetExitWithoutQuestion(bool on) override {
    if (Mainfrm) Mainfrm->SetNoQuestion(on);
  }
  void CloseMainWindow() override {
    if (Mainfrm) Mainfrm->close();
  }
  void SetFirmwareUploadEnded() override {
    if (Mainfrm) Mainfrm->SetFirmwareUploadEnded(true);
  }
};

MainFwHost g_fwHost;

}  // namespace

void InstallMainXferHost() {
  InstallZmXferHost(&g_host);
  InstallFwUpldHost(&g_fwHost);
  InstallStatusPollingSwitch([](bool on) {
    if (Mainfrm) Mainfrm->SetStatusPollingEnabled(on);
  });
}
