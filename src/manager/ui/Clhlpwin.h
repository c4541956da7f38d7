#pragma once
// Tolvamir's command-line usage text, shown by the shared help window.
#include <QStringList>

#include "common/ui/Clhlpwin.h"

// The usage text as memo lines, for the program file name P.
QStringList TolvamirUsageLines(const QString& programFileName);

inline constexpr char kTolvamirHelpPrintTitle[] = "ZeP -- Command-Line Parameters";
