#pragma once
// The main windows' logo indicator: a globe, the same globe under a warning triangle or an
// alert disc, and eight frames of the "link open" animation, stacked on one panel.
#include <QColor>
#include <array>

class QLabel;
class QWidget;

struct LogoImages {
  QLabel* main = nullptr;
  QLabel* warn = nullptr;
  QLabel* alert = nullptr;
  std::array<QLabel*, 8> balls{};
};

// Each program draws its globe in its own colours; only the plain globe starts visible.
LogoImages BuildLogoImages(QWidget* panel, QColor rim, QColor fill);
