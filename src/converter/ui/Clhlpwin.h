#pragma once
// Command-line help: the usage text of Brenquad, shown by the shared help window.
#include <QString>

#include "common/ui/Clhlpwin.h"

// The usage text for the program file name (name and extension, no directory).
QString BrenquadUsageText(const QString& programFile);

// Brenquad's help window (the shared window with its text and print title).
TCmdLineHelpWin* NewBrenquadHelpWin(const QString& programFile);
