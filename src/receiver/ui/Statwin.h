#pragma once
// What the polling status windows share: the data request timer with its re-entry guard,
// the greyed state while the link is closed or another window owns it, the design size,
// Esc to close through the main window, and the close that cancels the window's requests,
// stores its placement and lets the main window free it.
#include <QTimer>
#include <QWidget>
#include <string>

#include "common/Cfgfile.h"
#include "common/ui/Menudlg.h"

class C_LinkControl;
class C_RcvrInMsgParser;
class C_RcvrMsgSender;
class QMenu;
struct RcvrRequestTable;

class TStatusWinBase : public QWidget {
  Q_OBJECT
 public:
  TStatusWinBase(const char* className, const char* caption, int width, int height,
                 WindowPlacementRec (*getPlacement)(), void (*setPlacement)(const WindowPlacementRec&),
                 QWidget* parent = nullptr);
  ~TStatusWinBase() override;

  QTimer* DataRequestTimer;
  void OnDefaultWindowSizeClick();
  void OnFormKeyPress(int key);
  void OnFormClose();
  // Left, top, width and height into the window's placement, keeping its flag.
  Q_INVOKABLE void SaveWindowPlacement();
  bool Greyed() const { return greyed_; }
  const std::string& ClassName() const { return className_; }

 protected:
  // The link objects, null when they do not exist.
  C_LinkControl* Link() const;
  C_RcvrInMsgParser* Parser() const;
  C_RcvrMsgSender* Sender() const;
  RcvrRequestTable* Requests() const;
  // False (and the window greyed) while the link is closed or polling is suspended.
  bool PollingAllowed();
  int TurnTimeMs() const;
  long Baud() const;
  // The receiver type the parser knows, into the main window (no new identity query).
  void RefreshRcvrType();
  // Enabled or greyed data controls; windows with their own colouring override it.
  virtual void SetDataEnabled(bool on);
  // The pop-up with "&Window Size to Default" (and a window's own items).
  QMenu* PopupMenu;
  bool busy_ = false;

  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void showEvent(QShowEvent* e) final;
  void hideEvent(QHideEvent* e) override;
  // The window's opening, once per opening: a restore of the minimised program shows the
  // window again, and only an opening starts it over.
  virtual void OnOpening() {}
  QWidget* Frame();
  // A default width of at least w: the design width was measured in the design's fonts,
  // and a line that does not fit in ours would lose its end.
  void WidenDefault(int w);

 private:
  std::string className_;
  int defaultWidth_, defaultHeight_;
  WindowPlacementRec (*getPlacement_)();
  void (*setPlacement_)(const WindowPlacementRec&);
  bool greyed_ = false;
  winutil::OpeningWatch opening_;
  bool closed_ = false;
};
