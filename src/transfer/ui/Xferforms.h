#pragma once
// Tolvamir's file-transfer side: the post-download command manager (one per program, used
// on the GUI thread), the long-lived windows of this folder, and the services through
// which the main window opens them.
#include <string>
#include <utility>
#include <vector>

#include "transfer/Pstcdmgr.h"

class QWidget;

// The post-download command manager, its hooks reading Tolvamir's settings.
C_PostDnldMgr& PostDnldMgr();

// Makes the windows (post-command list, editor, view, summary, conversion; the receiver
// files window when built) and installs the transfer services. Returns (class name, form)
// pairs for the main window's registry.
std::vector<std::pair<std::string, QWidget*>> CreateTransferForms();
void DestroyTransferForms();
