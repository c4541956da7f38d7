#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/Serial.h"

int main(int argc, char** argv) {
  // Forms are tested without a display.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // Qt switches the C locale to the user's; numbers in files must keep a decimal point.
  std::setlocale(LC_NUMERIC, "C");
  // A COMn without a ports/COMn link never falls back to a real serial port of the machine
  // (a test whose settings were refused would start on COM1).
  plat::SetFallbackComDevicePrefix("/nonexistent/test-has-no-serial-port/ttyS");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
