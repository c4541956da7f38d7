#pragma once
// The main window's side of the link folder's windows: it installs the host they call
// back into, makes and registers them, and plugs the command-line job's dial and script
// steps into the main window's link hooks.
#include <memory>

class TMainfrm;
class C_SideListFile;
class C_ModemListMgr;
class C_PhoneNumMgr;

// The main window's phone and modem lists: the link folder's managers behind the main
// window's list interface (made by its constructor).
std::unique_ptr<C_SideListFile> MakePhoneListFile();
std::unique_ptr<C_SideListFile> MakeModemListFile();
// The managers inside them (null for another kind of list).
C_PhoneNumMgr* PhoneListManager(TMainfrm& main);
C_ModemListMgr* ModemListManager(TMainfrm& main);

void InstallLinkWindows(TMainfrm& main);
// Frees the windows InstallLinkWindows made that the form list does not own.
void UninstallLinkWindows();
