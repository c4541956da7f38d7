#pragma once
// The diagnostic message window: an MDI child that shows the newest diagnostic lines that
// fit. It registers itself as the diagnostics' display sink while it exists.
#include "common/ui/Menudlg.h"
#include <QWidget>

#include "common/Diagnost.h"

class QPlainTextEdit;

class TDiagMessageWin : public QWidget, public DiagSink {
  Q_OBJECT
 public:
  explicit TDiagMessageWin(QWidget* parent = nullptr);
  ~TDiagMessageWin() override;

  void AddDiagText(const std::string& text) override;

  // Stores left, top, width and height into the host's DIAGWIN, keeping its flag.
  void SaveWindowPlacement();

  void OnFormShow();
  void OnFormResize();
  // The close handler: clears DIAGWIN's open flag, stores the placement and tells the
  // host, which frees the window after the handler has returned.
  void OnFormClose();

  int LinesThatFit() const { return linesFit_; }
  int LinesHeld() const { return linesHeld_; }
  QStringList Lines() const;

  QPlainTextEdit* DiagMessageMemo;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  winutil::OpeningWatch opening_;  // a restore of the minimised program is no opening
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* Frame();  // the MDI sub-window around this widget, or the widget itself
  void ComputeLinesThatFit();
  void TrimToFit();
  void RemoveOldestLine();

  int linesFit_ = 1;
  int linesHeld_ = 0;
  bool busy_ = false;
  bool closed_ = false;
  QPoint lastMouse_{-1, -1};
};

extern TDiagMessageWin* DiagMessageWin;
