#pragma once
// Helpers that the files of the main window share.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <string>

#include "common/Cfgfile.h"  // WindowPlacementRec

namespace mainform {

// A small filled disc: the line LEDs.
QPixmap Disc(QColor fill, int size, QColor rim = Qt::black);

// A sound or other side file named by a setting exists.
bool FileExists(const std::string& path);

// The picture of a tool button by its key ("dial", "pollbaud", "rinex" ...).
QIcon ToolIcon(const char* name);
bool HasToolIcon(const char* name);

// The six receiver status windows: class name, menu item name and caption, and their
// stored placement. In the order of the View menu; the order of every walk over them.
struct StatusWindowRec {
  const char* form;
  const char* menuObject;
  const char* caption;
  WindowPlacementRec (*get)();
  void (*set)(const WindowPlacementRec&);
};
extern const StatusWindowRec kStatusWindows[6];

}  // namespace mainform
