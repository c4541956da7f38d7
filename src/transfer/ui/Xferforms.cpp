#include "transfer/ui/Xferforms.h"

#include <QWidget>

#include <cstdio>

#include "common/Diagnost.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Tmsg_win.h"
#include "manager/Settings.h"
#include "manager/Xfersvc.h"
#include "platform/Files.h"
#include "transfer/ui/Cnvrtwin.h"
#include "transfer/ui/Fwupldw.h"
#include "transfer/ui/Zmdmcfgw.h"
#include "transfer/ui/Pstcdwin.h"
#include "transfer/ui/Pstdswin.h"
#include "transfer/ui/Pstedwin.h"
#include "transfer/ui/Pstvewwn.h"
#include "transfer/ui/Rcvrfils.h"
#include "transfer/ui/Renamwin.h"
#include "transfer/ui/Rmemstwn.h"
#include "transfer/ui/Zmdmxfrw.h"

namespace {

PostCmdHooks TolvamirHooks() {
  PostCmdHooks h;
  h.commandCount = [] { return static_cast<int>(GetNumPostDldCmd()); };
  h.command = [](int i) { return GetPostCommand(i); };
  h.alert = [](const std::string& t) { host::Current().ShowAlert(14, host::AlertWarning, 15000, t); };
  h.timedMessage = [](const std::string& t, const std::string& caption, int ms) {
    if (TimedMsgWin) TimedMsgWin->ShowTimedMessage(QString::fromStdString(t), QString::fromStdString(caption), ms);
  };
  h.programDir = plat::ProgramDir();
  return h;
}

class TransferSide final : public C_TransferServices {
 public:
  bool ConversionBusy() const override { return ConvetFilesForm && ConvetFilesForm->Busy(); }
  void CompleteDeferredCloses() override {
    if (ZModemXferWin && ZModemXferWin->Session().Deferred()) {
      if (!ZModemXferWin->isVisible()) ZModemXferWin->show();
      ZModemXferWin->close();
    }
    if (ConvetFilesForm) ConvetFilesForm->CompleteDeferredClose();
  }
  bool OpenPostDownloadCommands() override {
    if (!PostDnldCmdWin) return false;
    if (EditPostDnldCmdWin) EditPostDnldCmdWin->FillSampleContext();
    PostDnldCmdWin->SetCallerWindow(host::Current().MainWindow());
    PostDnldCmdWin->show();
    PostDnldCmdWin->raise();
    return true;
  }
  bool OpenReceiverFiles() override {
    if (!RcvrFilesWin) return false;
    if (RcvrFilesWin->isVisible()) {
      RcvrFilesWin->raise();
      return true;
    }
    RcvrFilesWin->show();
    return true;
  }
  bool OpenFirmwareUpload() override {
    if (!FirmwareUpldWin) return false;
    FirmwareUpldWin->show();
    FirmwareUpldWin->raise();
    return true;
  }
  bool FirmwareUploadShown() const override { return FirmwareUpldWin && FirmwareUpldWin->isVisible(); }
  bool CloseTransferWindowNow() override {
    if (!FirmwareUpldWin || !FirmwareUpldWin->isVisible() || !ZModemXferWin || !ZModemXferWin->isVisible())
      return false;
    ZModemXferWin->CloseNow();
    return true;
  }
  void CloseVisibleWindows() override {
    if (FirmwareUpldWin && FirmwareUpldWin->isVisible()) FirmwareUpldWin->close();
    for (QWidget* w : {static_cast<QWidget*>(RcvrFilesWin), static_cast<QWidget*>(PostDnldCmdWin), static_cast<QWidget*>(EditPostDnldCmdWin),
                       static_cast<QWidget*>(PostDldCmdViewWin)})
      if (w && w->isVisible()) w->close();
  }
};

TransferSide* g_side = nullptr;

}  // namespace

C_PostDnldMgr& PostDnldMgr() {
  static C_PostDnldMgr mgr(PostCmdConfig::Tolvamir(), TolvamirHooks());
  return mgr;
}

std::vector<std::pair<std::string, QWidget*>> CreateTransferForms() {
  std::vector<std::pair<std::string, QWidget*>> forms;
  PostDnldMgr().SetHooks(TolvamirHooks());
  PostCmdWindowSetup listSetup = PostCmdWindowSetup::Tolvamir();
  listSetup.viewOnly = [] { return RcvrFileDownloadActive(); };  // the list opens view-only
  PostDnldCmdWin = new TPostDnldCmdWin(PostDnldMgr(), listSetup);
  EditPostDnldCmdWin = new TEditPostDnldCmdWin(PostDnldMgr(), PostCmdSampleSetup::Tolvamir());
  PostDldCmdViewWin = new TPostDldCmdViewWin(EditPostDnldCmdWin);
  PostDnldCmdWin->SetEditor(EditPostDnldCmdWin);
  EditPostDnldCmdWin->SetListWindow(PostDnldCmdWin);
  EditPostDnldCmdWin->SetViewWindow(PostDldCmdViewWin);
  TPostDnldCmdSumWin::Setup sum;
  sum.alert = [](int level, int ms, const std::string& t) { host::Current().ShowAlert(14, level, ms, t); };
  sum.ended = [](const std::string& why, bool well) {
    DiagPrintf(100, 100, true, "%s\n", why.c_str());
    // A script running a job reads why its post-download processing failed.
    if (!well && RcvrFilesJobRunning()) std::fprintf(stderr, "Tolvamir: %s\n", why.c_str());
  };
  PostDnldCmdSumWin = new TPostDnldCmdSumWin(PostDnldMgr(), sum);
  ConvetFilesForm = new TConvetFilesForm;
  ZModemXferWin = new TZModemXferWin;
  if (!RFileRenameWin) RFileRenameWin = new TRFileRenameWin;
  if (!RcvrMemStatWn) RcvrMemStatWn = new TRcvrMemStatWn;
  RcvrFilesWin = new TRcvrFilesWin;
  FirmwareUpldWin = new TFirmwareUpldWin;
  forms = {{"TRcvrFilesWin", RcvrFilesWin},
           {"TRFileRenameWin", RFileRenameWin},
           {"TRcvrMemStatWn", RcvrMemStatWn},
           {"TZModemXferWin", ZModemXferWin},
           {"TFirmwareUpldWin", FirmwareUpldWin},
           {"TPostDnldCmdWin", PostDnldCmdWin},
           {"TEditPostDnldCmdWin", EditPostDnldCmdWin},
           {"TPostDldCmdViewWin", PostDldCmdViewWin},
           {"TPostDnldCmdSumWin", PostDnldCmdSumWin},
           {"TConvetFilesForm", ConvetFilesForm}};
  if (!g_side) g_side = new TransferSide;
  InstallTransferServices(g_side);
  return forms;
}

void DestroyTransferForms() {
  InstallTransferServices(nullptr);
  delete g_side;
  g_side = nullptr;
  delete RcvrFilesWin;
  RcvrFilesWin = nullptr;
  delete RFileRenameWin;
  RFileRenameWin = nullptr;
  delete RcvrMemStatWn;
  RcvrMemStatWn = nullptr;
  delete FirmwareUpldWin;
  FirmwareUpldWin = nullptr;
  delete ZMdmCnfgWin;
  delete ZModemXferWin;  // stops a running transfer's worker first
  ZModemXferWin = nullptr;
  delete ConvetFilesForm;
  delete PostDnldCmdSumWin;
  delete PostDldCmdViewWin;
  delete EditPostDnldCmdWin;
  delete PostDnldCmdWin;
  ConvetFilesForm = nullptr;
  PostDnldCmdSumWin = nullptr;
  PostDldCmdViewWin = nullptr;
  EditPostDnldCmdWin = nullptr;
  PostDnldCmdWin = nullptr;
}
