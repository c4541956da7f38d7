#pragma once
// Decoded receiver reply records. Each starts zeroed before a decode and is replaced only
// when every field of the reply passed its check.
#include <cstdint>

struct RidReplyRec {
  char modelCode[32];
  char text3[32];
  char text4[32];
  char text6[32];
  char options[64];
};

struct ZdaReplyRec {
  int valid;
  double timeOfDay;
  int year;
  int month;
  int day;
  double value5;
  int gpsWeek;
  double gpsSeconds;
  double rcvrTime;
};
