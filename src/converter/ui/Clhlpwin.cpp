#include "converter/ui/Clhlpwin.h"


QString BrenquadUsageText(const QString& p) {
  QString t;
  t += "Program Usage:\r\n";
  t += QString("   %1 -I bfile efile [sfile] [ionfile] [options]\r\n").arg(p);
  t += "  OR\r\n";
  t += QString("   %1 -M inmetfile outmetfile [gpswk gpswkSec]\r\n").arg(p);
  t += "    where,\r\n";
  t += "       bfile      = Kelbrun B-File (raw measurements)\r\n";
  t += "       efile      = Kelbrun E-File (broadcast ephemerides)\r\n";
  t += "       sfile      = Kelbrun S-File (site information, optional)\r\n";
  t += "       ionfile    = Kelbrun Ion-File (ionosphere and UTC data, optional)\r\n";
  t += "       inmetfile  = meteorological data file (NMEA file or D-File)\r\n";
  t += "       outmetfile = RINEX meteorological file to create\r\n";
  t += "       gpswk      = GPS week of the start day of the met data\r\n";
  t += "       gpswksec   = GPS seconds of week of the start day of the met data\r\n";
  t += "\r\n    options,\r\n";
  t += "       -O obsfile   = RINEX observation file name\r\n";
  t += "       -N navfile   = RINEX navigation file name\r\n";
  t += "       -T path      = path of the RINEX output files\r\n";
  t += "       -S smooth    = 1 output smoothed codephase, 0 raw codephase (default 1)\r\n";
  t += "       -C change    = 1 output site name change records, 0 do not (default 1)\r\n";
  t += "       -F s dy yr   = forced session, day of year and year of automatic names\r\n";
  t += "\r\n\r\n\r\nExamples:\r\n\r\n";
  t += "   Brenquad -I BSITEA03.123 ESITEA03.123 SSITEA03.123 -S 1\r\n";
  t += "   Brenquad -I BSITEA03.123 ESITEA03.123 SSITEA03.123 -T D:\\RINEX.OUT -C 0\r\n";
  t += "   Brenquad -I C:\\DATA\\BSITEA03.123 C:\\DATA\\ESITEA03.123 C:\\DATA\\SSITEA03.123\r\n";
  t += "   Brenquad -I BSITEA03.123 ESITEA03.123 -O OBSFILE -N NAVFILE\r\n";
  t += "   Brenquad -M A99005.NMA N1020051.99M 991 176752\r\n";
  return t;
}

TCmdLineHelpWin* NewBrenquadHelpWin(const QString& programFile) {
  return new TCmdLineHelpWin(
      [](const QString& p) { return TCmdLineHelpWin::LinesOfText(BrenquadUsageText(p)); },
      "Brenquad -- Command-Line Parameters", programFile);
}
