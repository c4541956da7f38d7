#pragma once
// The main window's side of the link folder's windows: it installs the host they call
// back into, makes and registers them, and plugs the command-line job's dial and script
// steps into the main window's link hooks.
class TMainfrm;

void InstallLinkWindows(TMainfrm& main);
// Frees the windows InstallLinkWindows made that the form list does not own.
void UninstallLinkWindows();
