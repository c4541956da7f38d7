#pragma once
// Small helpers that the shared message windows and the diagnostic window have in common.
#include <QPoint>
#include <QString>
#include <QStringList>

#include "common/Cfgfile.h"

class QFont;
class QPlainTextEdit;
class QWidget;

namespace winutil {

// Cuts a text into display lines: a line ends at each line feed (carriage returns are
// dropped), and a piece longer than maxLen characters continues as the next line. A text
// that ends with a line feed gives no empty last line.
QStringList SplitDisplayLines(const QString& text, int maxLen = 256);

// The borderless, read-only, unwrapped memo of the message windows.
QPlainTextEdit* MakeMessageMemo(QWidget* parent, const char* name);

// Width of the widest line in the given font.
int WidestLine(const QStringList& lines, const QFont& font);

// Centres w over ref (over the screen when ref is null or hidden).
void CentreOver(QWidget* w, const QWidget* ref);

// Puts the top-left corner of w's frame at p, before or after w is shown. A window shown
// again after a hide is not placed by a plain move: the window manager takes the client
// position Qt then hands over as the frame's, and the window would land a frame's margin
// lower and to the right at each showing after the first.
void MoveFrameTo(QWidget* w, QPoint p);

// Every window of the program shown again after a hide opens where its frame was when it
// was hidden (a plain re-show lands a frame's margin lower each time). Once, in main.
void KeepPlacesOverShowings();

// Moves w inside the available screen: top and left at least 1, right and bottom within it.
void KeepOnScreen(QWidget* w);

// A top-level window's placement as the INI keeps it: the top-left corner of its frame
// (where the window manager put the title bar) and the size of its client area, of the
// normal (not maximised) window; flag 1 when it is maximised. ApplyPlacement puts a window
// back where PlacementOf found it, before or after it is shown, and keeps its title bar
// on the screen; a placement that is not set leaves it alone. The maximised flag is the
// caller's to apply. A window maximised keeps its normal place, restored when the window
// is made normal again and reported by PlacementOf meanwhile.
WindowPlacementRec PlacementOf(const QWidget* w);
void ApplyPlacement(QWidget* w, const WindowPlacementRec& p);
// A main window's stored placement with its flag: ApplyPlacement, maximised when the flag
// is set. Called from the window's first show event, before the window manager maps the
// window, so that it is mapped in that state: asked for while the manager takes a window
// on, a maximise could be lost, and the window opened normal now and then.
void RestorePlacement(QWidget* w, const WindowPlacementRec& p);
// w is shown normal: not maximised, full-screen or minimised, nor already resized by the
// window manager to the whole screen for a maximise that it has not reported yet.
bool ShowsNormal(const QWidget* w);

// Raises and activates w.
void BringToFront(QWidget* w);

// "Courier New" / "Arial" with their metric-compatible Linux stand-ins as fall-backs.
QString FixedFontFamily();
QString ProportionalFontFamily();

}  // namespace winutil
