#pragma once
// What the receiver manager's main window calls on the file transfer, download and
// post-download side. The transfer folder implements it and installs its object with
// InstallTransferServices; until then the stand-in answers: no conversion runs, no window
// has a deferred close, and the windows cannot be opened (the calls return false).
// GUI thread only.

class C_TransferServices {
 public:
  virtual ~C_TransferServices() = default;

  // The conversion window's busy mark (the main window's close waits while it is set).
  virtual bool ConversionBusy() const { return false; }
  // Restore after minimise: a transfer or conversion window with a deferred close is made
  // visible when needed and closed.
  virtual void CompleteDeferredCloses() {}
  // Modem link dropped during a firmware upload: when both the firmware upload window and
  // the transfer window are visible, the transfer window closes now. True when it did.
  virtual bool CloseTransferWindowNow() { return false; }

  // Edit Post-Download Commands: fill the editor's sample context when the editor exists,
  // make the main window the list window's caller and show the list window.
  virtual bool OpenPostDownloadCommands() { return false; }
  // The Files command and the command-line job (the window then reads the job fields of
  // the main window, downloads and deletes, clears them, closes and runs the job again).
  virtual bool OpenReceiverFiles() { return false; }
  // Upload Firmware (receiver type 3 only; the caller has closed the status windows).
  virtual bool OpenFirmwareUpload() { return false; }
  // The firmware upload window shows.
  virtual bool FirmwareUploadShown() const { return false; }
  // The hidden test button.
  virtual bool OpenZModemTest() { return false; }
  // Windows of this side that the stop sequence closes when visible (receiver files,
  // firmware upload).
  virtual void CloseVisibleWindows() {}
};

// The installed services; never null (the stand-in when nothing is installed).
C_TransferServices& TransferServices();
// nullptr restores the stand-in.
void InstallTransferServices(C_TransferServices* s);
