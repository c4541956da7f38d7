#pragma once
// Helpers that the files of the main window share.
#include <QColor>
#include <QPixmap>
#include <string>

namespace mainform {

// A small filled disc: the line LEDs.
QPixmap Disc(QColor fill, int size, QColor rim = Qt::black);

// A sound or other side file named by a setting exists.
bool FileExists(const std::string& path);

}  // namespace mainform
