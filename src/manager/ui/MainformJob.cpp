// Tolvamir's main window, command line: the parse at construction and the job that the
// dialer, terminal and receiver files windows carry on.
#include "manager/Xfersvc.h"
#include "manager/ui/Mainform.h"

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
  const bool work = job_.deletionAge >= 0 || job_.downloadAgeLess >= 0 || job_.downloadAgeMore >= 0 ||
                    job_.downloadWindow || job_.deletionWindow;
  if (!work) {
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

void TMainfrm::FailCommandLineJob(int alertSlot) {
  jobFailed_ = true;
  closeWaitsForSlot_ = alertSlot;
  close();
}
