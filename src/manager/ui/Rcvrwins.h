#pragma once
// The main window's side of the receiver status windows: the host they call back into
// (link, polling state, line speed, special paste) and the forgetting of a closed window.
class TMainfrm;

void InstallReceiverWindows(TMainfrm& main);
void UninstallReceiverWindows();
