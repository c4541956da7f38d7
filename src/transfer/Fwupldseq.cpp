#include "transfer/Fwupldseq.h"

#include <cstdio>
#include <cstring>

#include "link/Rxmsgid.h"
#include "manager/Settings.h"

namespace {
constexpr std::int64_t kBurnMs = 90000, kStageMs = 90000, kOverallMs = 20000;
constexpr const char* kResidual = "Residual File Data";
constexpr const char* kNetWarn = "iHLTV Firmware Load Warning";
using Icon = FwUpldSeqHost::Icon;

std::string Printf(const char* f, double v) {
  char b[160];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// The acknowledged burn's warning; the final-stage failure puts a colon after "you".
std::string Acked(const char* colon) {
  return std::string(
             "iHLTV Firmware burn process incomplete. The receiver accepted\n the firmware and the performed the "
             "burn command, but is\n not responding to iHLTV specific commands. It is suggest that\n when you "
             "reconnect to this receiver that you") +
         colon +
         "\n  1) Reset its \"Internal & External\" memory (which will again\n     require you to disconnect and "
         "reconnect); and then\n  2) RESTART the network using the \"Receiver Network\n     Configuration\" "
         "Window.\n";
}
}  // namespace

void C_FwUpldSeq::Reset(const std::string& identityCode) {
  imagePath_.clear();
  image_ = {};
  gis_ = {};
  rid_ = {};
  lpc_ = {};
  inf_ = {};
  gisStamp_ = ridStamp_ = infStamp_ = -1;
  askAgain_.clear();
  lpcFlag_ = prtFlag_ = -1;
  waitNet_ = true;
  inTick_ = false;
  names_ = fwupld::NamesFor(identityCode);
  state_ = 0;
}

void C_FwUpldSeq::Stop() {
  h_.StopTimer();
  state_ = 12;
}

void C_FwUpldSeq::OnTimerTick() {
  if (inTick_) return;
  inTick_ = true;
  if (!Step()) h_.StopTimer();
  inTick_ = false;
}

bool C_FwUpldSeq::Step() {
  switch (state_) {
    case 0:
      if (!StepQuery()) return state_ = 12, false;
      return true;
    case 1:
      if (!StepWaitReplies()) return state_ = 12, false;
      return true;
    case 2:
      StepShowReceiver();
      return true;
    case 3:
      h_.Box("Failed to obtain receiver memory information. Cannot Continue.\n", "Receiver Information Failure",
             Icon::kError);
      h_.StopTimer();
      h_.CloseWindow();
      return false;
    case 4:
      StepValidate();
      return true;
    case 5:
    case 12:
      return true;
    case 6:
      if (!StepStartUpload()) return state_ = 12, false;
      return true;
    case 7:
      h_.ResetIdleTimer();
      h_.StopPolling();
      return true;
    case 8:
      StepBurnQuestion();
      return true;
    case 9:
      StepBurn();
      return true;
    case 10:
      StepBurnWait();
      return true;
    case 11:
      StepFinalStage();
      return true;
    case 13:
      StepPartial();
      return true;
    case 14:
      h_.StopTimer();
      h_.SetFirmwareUploadActive(false);
      h_.CloseWindow();
      return true;
    default:
      h_.Alert(12, 5000,
               "FATAL Program Logic Error: The firmware upload\nwindow has entered an undefined state.  The\n"
               "Window will be closed.\n");
      state_ = 12;
      return false;
  }
}

bool C_FwUpldSeq::StepQuery() {
  h_.EnableControls(false);
  h_.ShowReceiver("Unknown", "");
  h_.ShowFileVersion("");
  if (!h_.PortActive()) {
    h_.Box("The communication port is not active.\n\nCannot Proceed...\n\n", "Receiver Files Load Error",
           Icon::kError);
    h_.EnableControls(true);
    ButtonsForCancelOnly();
    return false;
  }
  h_.BusyCursor(true);
  h_.SetButtons(false, false, false, false);
  h_.TimedMessage("Attempting to obtain receiver free memory.\r\n", "Please Wait");
  h_.SetStatus("Getting Receiver's Free Memory", kBlack);
  StartInterval(h_.TurnTimeMs() + 8000, replyInterval_);
  gisStamp_ = ridStamp_ = infStamp_ = -1;
  lpcFlag_ = prtFlag_ = -1;
  state_ = 1;
  h_.Request(kMsgRid, true);
  h_.Request(kMsgPrt, false);
  h_.Request(kMsgLpc, false);
  h_.Request(kMsgGis, true);
  // The recording interval for the epoch question at Start Upload; without the reply the
  // question is not asked.
  h_.Request(kMsgInf, false);
  return true;
}

void C_FwUpldSeq::OnRcvrReply(int msgId, bool ok, bool withdrawn) {
  if (!ok && withdrawn) {
    // While the receiver is queried it is asked again at the next step; later the answer is
    // no longer needed (the upload itself took the line).
    if (state_ == 1) askAgain_.push_back(msgId);
    return;
  }
  switch (msgId) {
    case kMsgRid:
      if (!ok) {
        h_.StartPolling();
        state_ = 3;
        return;
      }
      ridStamp_ = h_.CopyRid(rid_);
      h_.RefreshReceiverType();
      if (!fwupld::IsNetworkedIdentity(rid_.modelCode)) {
        h_.CancelRequest(kMsgLpc);
        waitNet_ = false;
      }
      return;
    case kMsgPrt:
      prtFlag_ = ok ? 1 : 0;
      if (ok) h_.RefreshReceiverType();
      return;
    case kMsgLpc:
      if (ok && h_.CopyLpc(lpc_) >= 0) {
        lpcFlag_ = 1;
        h_.RefreshReceiverType();
      } else {
        lpcFlag_ = 0;
      }
      return;
    case kMsgGis:
      if (!ok) {
        h_.StartPolling();
        state_ = 3;
        return;
      }
      gisStamp_ = h_.CopyGis(gis_);
      h_.RefreshReceiverType();
      return;
    case kMsgInf:
      if (!ok) return;
      infStamp_ = h_.CopyInf(inf_);
      h_.RefreshReceiverType();
      return;
    default:
      return;
  }
}

void C_FwUpldSeq::Fail(const std::string& status) {
  h_.BusyCursor(false);
  h_.HideTimedMessage();
  h_.EnableControls(true);
  h_.SetStatus(status, kRed);
  ButtonsForCancelOnly();
}

bool C_FwUpldSeq::StepWaitReplies() {
  for (int id : askAgain_) h_.Request(id, id == kMsgRid || id == kMsgGis);
  askAgain_.clear();
  if (IntervalExpired(replyInterval_)) {
    h_.BusyCursor(false);
    h_.EnableControls(true);
    h_.HideTimedMessage();
    h_.Alert(3, 5000, "Timeout while attempting to obtain the receiver's\nfree memory information.  Cannot Proceed...\n");
    h_.SetStatus("Failed to Get Receiver's Free Memory", kRed);
    ButtonsForCancelOnly();
    return false;
  }
  if (waitNet_ && lpcFlag_ == -1) return true;
  if (prtFlag_ != -1 && Networked()) {
    const int port = h_.PortLetter();
    if (prtFlag_ == 1 && (port == 'A' || port == 'B')) {
      h_.Alert(15, 15000,
               "Receiver Networking is enabled and you are attempting to load\nfirmware on receiver Port A or B.  "
               "You must either suspend\nnetworking or load firmware on another receiver port.\n\nCannot Proceed...\n");
      Fail("Invalid Receiver Port for Firmware Load");
      return false;
    }
    if (h_.ModemLink()) {
      h_.Alert(15, 15000,
               "When loading an iHLTV receivers (or receivers an enabled extra\nPC card) firmware loads via modem are "
               "not permitted.  You must\nsuspend that card (normally used for networking).\n\nCannot Proceed...\n");
      Fail("Receiver/Modem Firmware Load Not Allowed");
      return false;
    }
  }
  if (prtFlag_ != -1 && gisStamp_ != -1 && ridStamp_ != -1) state_ = 2;
  return true;
}

void C_FwUpldSeq::StepShowReceiver() {
  h_.BusyCursor(false);
  h_.EnableControls(true);
  ButtonsForCancelOnly();
  h_.HideTimedMessage();
  h_.ShowReceiver(std::string(gis_.text42, strnlen(gis_.text42, sizeof gis_.text42)), std::to_string(gis_.value25));
  state_ = 4;
}

void C_FwUpldSeq::StepValidate() {
  ButtonsForCancelOnly();
  h_.SetStatus("Validating Firmware Files", kOlive);
  h_.ShowFileVersion("");
  h_.Repaint();
  fwupld::Validation v = fwupld::ValidateDirectory(firmDir_, names_, gis_.value25);
  imagePath_ = v.imagePath;
  bool ok = v.outcome == fwupld::Validation::kReady;
  if (v.outcome == fwupld::Validation::kFailed) {
    h_.Box(v.boxText, v.boxTitle, Icon::kError);
    h_.SetStatus("FAILED Firmware File Validation", kRed);
  } else if (v.outcome == fwupld::Validation::kAskMemory) {
    ok = h_.AskYesNo("The receiver memory may be too full to load firmware file.  If you\n are uploading in a "
                     "recovery mode, then this message may not be\n applicable.  Otherwise, you can proceed but "
                     "it is recommended\n that you stop and delete some receiver files before loading\n "
                     "firmware.\n\nDo you want to continue anyway?",
                     "Receiver Memory Near Full", Icon::kQuestion);
    if (!ok) h_.SetStatus("FAILED: Not enough receiver memory.", kRed);
  }
  if (!ok) {
    image_ = {};
    h_.StartPolling();
    state_ = 12;
    h_.SetButtons(true, false, false, true);
    h_.Repaint();
    return;
  }
  image_ = v.image;
  h_.ShowFileVersion(image_.version);
  h_.SetButtons(true, true, true, true);
  h_.StartPolling();
  h_.SetStatus("Firmware Files Validated and Ready", kBlack);
  h_.Repaint();
  state_ = 5;
}

void C_FwUpldSeq::OnDirectoryChosen(bool chosen, const std::string& path) {
  if (chosen && !path.empty()) {
    firmDir_ = path;
    SetFirmwarePath(path);
    state_ = 4;
    h_.StartTimer();
  } else {
    h_.StartPolling();
    state_ = 12;
  }
  h_.SetWindowEnabled(true);
}

bool C_FwUpldSeq::BeginUpload() {
  if (infStamp_ >= 0 && inf_.recordInterval < 1.0 &&
      !h_.AskYesNo("The receiver epoch interval is less than 1.0 second.  Recording data\n at this rate while "
                   "uploading firmware may affect the upload \n performance.  It is strongly recommended that "
                   "you change the\n current recording interval to something larger than 1.0 second.\n\nDo you "
                   "want to continue with upload anyway?",
                   "Upload Performance May Be Hindered", Icon::kWarning))
    return false;
  state_ = 6;
  inTick_ = false;
  h_.StartTimer();
  return true;
}

bool C_FwUpldSeq::StepStartUpload() {
  const ZmTransferParams params = fwupld::UploadParams(GetZmodemParms());
  h_.StopPolling();
  uploadCompleted_ = cleanupAsked_ = false;
  DrainLink(0);
  h_.SetWindowEnabled(false);
  // The verdict can arrive while the transfer starts; it must find the upload running.
  state_ = 7;
  verdictTaken_ = false;
  if (!h_.StartUpload(params, imagePath_, names_.remoteImage)) {
    state_ = 6;
    h_.Alert(6, 5000, "ZModem transfer cannot open transfer file:\n\n    " + imagePath_ + "\n");
    h_.SetStatus("Could not start firmware uplaod.", kRed);
    h_.StartPolling();
    h_.SetWindowEnabled(true);
    return false;
  }
  h_.SetUploadCounts(static_cast<double>(image_.size));
  h_.SetStatus("Uploading Firmware.", kBlack);
  h_.SetFirmwareUploadActive(!verdictTaken_);
  return true;
}

void C_FwUpldSeq::OnUploadState(int taskState) {
  // One verdict per upload: the window's close after a failure changes nothing.
  if (taskState == kZmTaskRunning || verdictTaken_) return;
  const fwupld::UploadVerdict v = fwupld::VerdictFor(taskState, uploadCompleted_);
  if (v.ignore) return;
  verdictTaken_ = true;
  if (taskState != kZmTaskClosed) h_.CloseTransferAfter(v.closeMessage, 3000);
  h_.SetStatus(v.status, v.uploaded ? kBlack : kRed);
  if (v.uploaded) {
    uploadCompleted_ = true;
    h_.StartPolling();
    state_ = 8;
  } else {
    h_.SetWindowEnabled(true);
    h_.StartPolling();
    state_ = 13;
  }
}

void C_FwUpldSeq::StepBurnQuestion() {
  h_.StartPolling();
  h_.SetFirmwareUploadActive(false);
  h_.SetStatus("Completed Firmware Upload.", kBlack);
  if (h_.AskYesNo("Firmware upload has completed.  Do you wish to ask the receiver\n to replace its firmware with the "
                  "uploaded file.  Please note\n that this may result in the loss or corruption of data files\n "
                  "currently stored in the receiver's file memory.\n\nDo you want to continue?",
                  "Confirm Firmware Replacement", Icon::kQuestion)) {
    state_ = 9;
    return;
  }
  if (h_.AskYesNo("Because you have decided not to replace the receiver's firmare, it\n is suggested that you remove "
                  "the file from the receiver's memory.\n Would you like to delete the uploaded file from the "
                  "receiver's\n memory (this will not change the firmware already used by the\n receiver)?",
                  kResidual, Icon::kQuestion)) {
    h_.SendFilDeleteAll();
  } else {
    h_.Box("You have decided not to remove nor burn the uploaded\n firmare file.  It is strongly recommended "
           "that you\n remove that file from the receiver's memory. You\n can select the \"External\" "
           "receiver memory reset\n option of this program to erase all files.\n",
           kResidual, Icon::kWarning);
  }
  ButtonsForCancelOnly();
  state_ = 14;
}

void C_FwUpldSeq::StepBurn() {
  netStage_ = 0;
  h_.SetButtons(false, false, false, false);
  h_.SetStatus("Now Replacing Receiver Firmware", kOlive);
  SaveStamps();
  h_.SendFsh(image_.crc);
  StartInterval(kBurnMs, burnInterval_);
  burnResult_ = 0;
  state_ = 10;
}

bool C_FwUpldSeq::NewAck() const {
  const std::int64_t s = h_.AckStamp();
  return s != ackSeen_ && s != -1;
}
bool C_FwUpldSeq::NewNak() const {
  const std::int64_t s = h_.NakStamp();
  return s != nakSeen_ && s != -1;
}
void C_FwUpldSeq::SaveStamps() {
  ackSeen_ = h_.AckStamp();
  nakSeen_ = h_.NakStamp();
}

void C_FwUpldSeq::DrainLink(int maxMs) {
  if (!h_.LinkOpen()) return;
  IntervalTimerRec t;
  StartInterval(maxMs, t);
  do {
    if (h_.InputWaiting() <= 0) break;
    h_.DrainInput();
    if (maxMs > 0) h_.WaitInPlace(200);
  } while (maxMs > 0 && !IntervalExpired(t));
}

void C_FwUpldSeq::Finish() {
  h_.StopTimer();
  h_.EndProgram();
}

void C_FwUpldSeq::StepBurnWait() {
  // The replies are read by the packet timer, which runs again since the upload ended.
  if (Networked() && netStage_ == 1) {
    if (IntervalExpired(stageInterval_)) {
      if (h_.LinkOpen()) h_.LineTo9600();
      h_.WaitInPlace(200);
      StartInterval(1, stepInterval_);
      finalStep_ = 0;
      tries_ = 0;
      StartInterval(kOverallMs, overallInterval_);
      netStage_ = 2;
      state_ = 11;
    } else {
      h_.SetStatus(Printf("  Final iHLTV firmware load stage (Wait ... %.0lf)", IntervalRemainingMs(stageInterval_) / 1000.0),
                   kOlive);
    }
    return;
  }
  if (NewAck()) {
    if (!Networked()) {
      h_.Box("Firmware upload/burn appears successful.  This program will\n now terminate.  It is suggested "
             "that when you reconnect to\n this receiver that you reset its \"Internal & External\"\n memory.\n",
             "New Firmware Loaded", Icon::kInformation);
      Finish();
      return;
    }
    if (netStage_ == 0) {
      burnResult_ = 1;
      SaveStamps();
      netStage_ = 1;
      StartInterval(kStageMs, stageInterval_);
    }
    return;
  }
  if (NewNak()) {
    if (Networked() && netStage_ == 0) {
      burnResult_ = 2;
      netStage_ = 1;
      StartInterval(kStageMs, stageInterval_);
      return;
    }
    if (h_.AskYesNo("The receiver reports a failed firmware load. You can try again\n later but, if you do not, it is "
                    "suggest that you remove the\n firmware file from the receiver memory.  Would you like to\n delete "
                    "the uploaded file from the receiver's memory (this\n will not change the firmware already used by "
                    "the receiver)?",
                    kResidual, Icon::kQuestion)) {
      h_.SendFilDeleteAll();
    } else {
      h_.Box("You have decided not to remove the uploaded firware\n file.  It is strongly recommended that you "
             "remove\n file from the receiver's memory. You can select\n the \"External\" receiver memory reset "
             "option of this\n program to erase all files.\n",
             kResidual, Icon::kWarning);
    }
    ButtonsForCancelOnly();
    state_ = 14;
    return;
  }
  if (!IntervalExpired(burnInterval_)) {
    h_.SetStatus(Printf("  Now Replacing Receiver Firmware (Wait ... %.0lf)", IntervalRemainingMs(burnInterval_) / 1000.0),
                 kOlive);
    return;
  }
  if (Networked() && netStage_ == 0) {
    netStage_ = 1;
    StartInterval(kStageMs, stageInterval_);
    return;
  }
  h_.Box("The receiver did not report success nor failure on firmware\n load. You can try again later but, if "
         "you do not, it is\n suggest that you remove the firmware file from the receiver\n memory.  Select the "
         "\"External\" receiver memory reset\n option of this program to erase all files.\n",
         "Firmware Load Timeout", Icon::kError);
  h_.StopTimer();
  h_.CloseWindow();
}

void C_FwUpldSeq::FinalStageFailure() {
  static const char* const kFailure[3] = {
      "iHLTV Firmware burn process incomplete. The receiver never\n acknowledged the firware burn and is not "
      "responding\n correctly.  It is suggested that your perform a full\n \"Internal & External\" firmware reset "
      "and try loading the\n firmware again.\n",
      nullptr,
      "iHLTV Firmware burn process incomplete. The receiver responded\n negatively to the burn command.  "
      "Nevertheless, the receiver\n has been restarted.  It is recommended that you try again\n and, if you get "
      "repeated failures, you contant Morvex.\n"};
  const std::string text = burnResult_ == 1 ? Acked(":") : kFailure[burnResult_ == 2 ? 2 : 0];
  h_.Box(text, kNetWarn, Icon::kWarning);
  Finish();
}

void C_FwUpldSeq::FinalStageDone() {
  if (burnResult_ == 1) {
    h_.Box("The iHLTV firmware load/burn appears successful.  Its secondary\n processing computer has been "
           "re-enabled and a command to reset\n its \"Internal & External\" memory has been issued and\n "
           "acknowleged.  This program will now terminate. Please allow\n 5 minutes before attempting to "
           "reconnect with the receiver.\n",
           "iHLTV Firmware Load Successful", Icon::kInformation);
  } else if (burnResult_ == 2) {
    h_.Box("iHLTV Firmware burn process may be incomplete. The receiver\n responded negatively to the burn "
           "command but is behaving as if\n it accepted the command.  It is recommended that you try\n loading "
           "the firmware again.\n",
           kNetWarn, Icon::kWarning);
  } else {
    h_.Box("iHLTV Firmware burn process may be incomplete. The receiver\n did not acknowledged the firware burn "
           "but is behaving as if\n it did.  It is suggested that you try loading the firmware\n again.\n",
           kNetWarn, Icon::kWarning);
  }
  Finish();
}

void C_FwUpldSeq::StepFinalStage() {
  if (IntervalExpired(overallInterval_)) {
    h_.Box(Acked(""), kNetWarn, Icon::kWarning);
    Finish();
    return;
  }
  switch (finalStep_) {
    case 0:
    case 2:
      SaveStamps();
      DrainLink(1000);
      if (finalStep_ == 0)
        h_.SendLpcOn();
      else
        h_.SendIniReset();
      h_.WaitInPlace(finalStep_ == 0 ? 100 : 200);
      StartInterval(h_.TurnTimeMs() + 1000, stepInterval_);
      ++finalStep_;
      return;
    case 1:
    case 3:
      if (NewAck()) {
        ++finalStep_;
        tries_ = 0;
      } else if (NewNak() || IntervalExpired(stepInterval_)) {
        if (++tries_ > 4)
          FinalStageFailure();
        else
          --finalStep_;
      }
      return;
    default:
      FinalStageDone();
      return;
  }
}

void C_FwUpldSeq::StepPartial() {
  if (cleanupAsked_) {
    h_.StartPolling();
    state_ = 12;
    return;
  }
  cleanupAsked_ = true;
  if (h_.AskYesNo("You have partially uploaded a firmware file.  It is suggest that\n you remove the firmware file "
                  "from the receiver memory.  Would\n you like to delete the uploaded file from the receiver's "
                  "memory\n (this will not change the firmware already used by the receiver)?",
                  kResidual, Icon::kQuestion)) {
    if (h_.ModemLink() && h_.LinkOpen()) {
      h_.BusyCursor(true);
      bool carrier = false;
      for (int t = 0; t < 4500; t += 100) {
        carrier = h_.CarrierPresent();
        h_.WaitInPlace(100);
      }
      h_.BusyCursor(false);
      if (!carrier)
        h_.Box("The RS-232 line status indicates that the modem\n connection may have been lost.  Therefore, "
               "the\n command to delete the partially uploaded firmware\n file may not work.  It is "
               "recommended that you\n terminate this program, re-connect, and issue\n the command to delete "
               "non-UFiles (via the Receiver\n Files Window).\n",
               " Possible Loss of Modem Connection", Icon::kWarning);
    }
    h_.SendFilDeleteAll();
  } else {
    h_.Box("You have decided not to remove the uploaded firware\n file.  It is strongly recommended that you "
           "remove\n the file from the receiver's memory. You can select\n the \"External\" receiver memory "
           "reset option of this\n program to erase all files.\n",
           kResidual, Icon::kWarning);
  }
  h_.SetFirmwareUploadActive(false);
  ButtonsForCancelOnly();
  state_ = 14;
}
