// Slow uploads at the default time-out of 45 seconds: minutes long each, so apart from
// the quick table.
#include <gtest/gtest.h>

#include "../UploadTable.h"

using namespace ftptest;

namespace {

TEST_F(UploadRows, UploadsAtTheDefaultTimeOutArriveAndAStalledOneFailsAfterIt) {
  // name, bytes a second, time-out, lengths in time-outs, pacing line, receive buffer, stall
  CheckUploadRows({
      {"8k line 5x45s", 8000, 45, 5, true},
      {"20k bursts 2x45s", 20000, 45, 2, false},
      {"2k bursts 2x45s", 2000, 45, 2, false},
      {"50k line stall 45s", 50000, 45, 2, true, 0, 500000},
  });
}

TEST_F(UploadRows, AFileTheServersBufferHoldsWholeArrivesAtTheDefaultTimeOut) {
  // name, bytes a second, time-out, lengths, pacing line, receive buffer, stall, bytes
  CheckUploadRows({
      {"60 kB at 2 kB/s 45s", 2000, 45, 0, false, 0, -1, 60000},
      {"120 kB at 2 kB/s 45s", 2000, 45, 0, false, 0, -1, 120000},
  });
}

}  // namespace
