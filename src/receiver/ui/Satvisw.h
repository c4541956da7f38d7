#pragma once
// The satellite visibility window: a sky plot of every satellite the receiver has an almanac
// for, with its track over two hours around now, a mark at its present place (green when the
// receiver tracks it) labelled with its number, and the azimuth and elevation under the mouse.
#include "common/ui/Menudlg.h"
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>

#include "receiver/Skyplot.h"

class QChartView;
class QPolarChart;
class QScatterSeries;
class QValueAxis;
class QGraphicsSimpleTextItem;

class TVisibilityForm : public QWidget {
  Q_OBJECT
 public:
  TVisibilityForm();
  ~TVisibilityForm() override;

  void SetCallerWindow(QWidget* caller) { caller_ = caller; }
  Q_INVOKABLE void SaveWindowPlacement(int openFlag);

  void OnFormShow();
  void OnFormClose();
  void OnUpdateTimerTick();
  void OnAfterResizeTimerTick();
  void OnVisChartMouseMove(const QPoint& pos);
  void OnVisChartResize();
  void OnCopyVisMenuItemClick();
  void OnFormKeyPress(int key);

  QLabel *LocationLabel{}, *WaitAlmLoadLabel{}, *AzPosLabel{}, *ElPosLabel{}, *ShowAzLabel{},
      *ShowElLabel{};
  QWidget* CursorPanel{};
  QTimer *UpdateTimer{}, *AfterResizeTimer{};
  QChartView* VisChart{};
  const skyplot::C_SkyPlot& Model() const { return sky_; }
  // The chart position of a sky point, for tests.
  QPointF SkyToWidget(double azimuth, double elevation) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  winutil::OpeningWatch opening_;  // a restore of the minimised program is no opening
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Draw();
  void Style(QLabel* l, int colour);
  skyplot::Queries Queries();
  skyplot::C_SkyPlot sky_;
  QWidget* caller_ = nullptr;
  QPolarChart* chart_ = nullptr;
  QValueAxis *angular_ = nullptr, *radial_ = nullptr;
  std::array<QScatterSeries*, skyplot::kSlots> tracks_{}, ends_{}, present_{};
  std::array<QGraphicsSimpleTextItem*, skyplot::kSlots> labels_{};
  QScatterSeries* grid_ = nullptr;
  int resizeTicks_ = 0;
  bool closed_ = false;
};
