#pragma once
// The receiver information window's texts and its query cadence, without the window.
#include <string>

#include "link/Rxdecrecs.h"

namespace rcvrinfo {

// "%d%%" of free / total memory, or "---%" without a total.
std::string FreeMemoryText(int totalMemory, int freeMemory);
// "Off" for 'N', "On" for 'Y', "Unkwn" otherwise (case kept).
std::string YesNoModeText(char c);

struct ClockText {
  std::string used, frequency, steering;
};
// The clock fields from the EXT and UTS replies; clockOptions false gives "N/A" thrice.
ClockText ClockStateText(bool clockOptions, const ExtReplyRec& ext, char uts);

// The options pop-up: one row per option letter.
struct OptionRow {
  char letter;
  const char* image;
  const char* caption;
};
inline constexpr int kOptionRows = 14;
extern const OptionRow kOptions[kOptionRows];
bool HasOption(const std::string& code, char letter);
int ObservableSuiteCount(const std::string& code);

// The five tick counters of the information window: each acts on the 4th tick that
// reaches it and then starts again. They outlive the window.
struct TickCounters {
  int fls = 0, frm = 0, sav = 0, ext = 0, uts = 0;
};
struct TickPlan {
  bool gis = false, fls = false, frm = false, sav = false, uts = false, ext = false;
};
TickPlan NextTick(TickCounters& c, bool senderExists, bool clockOptions);

}  // namespace rcvrinfo
