#pragma once
// The checks of the ZModem settings dialog, without the dialog: one edit's text against its
// range, and the order of the two time-outs.
#include <cstdint>
#include <string>

#include "manager/Settings.h"

namespace zmcfg {

// The seven edits, in tab order.
enum Field : int {
  kDnBlkSize,
  kDnWinSize,
  kUpBlkSize,
  kUpWinSize,
  kStartTimeout,
  kFrameTimeout,
  kCmdTimeout,
  kFieldCount
};

struct CheckResult {
  bool ok = false;
  std::int32_t value = 0;
  std::string text;     // the edit's new text when ok ("%d", leading zeros gone)
  std::string message;  // the error box text when not ok
};

// Reads the text as one number (leading blanks and a sign allowed, trailing text ignored, as
// a "%d" scan does) and checks the field's range; ok stores the value into z.
CheckResult CheckField(Field f, const std::string& text, ZmodemParmsRec& z);
// The time-out order rule: "" when the inter-frame time-out is not below the command one.
std::string TimeoutOrderMessage(const ZmodemParmsRec& z);

inline constexpr const char* kEntryErrorTitle = "ERROR: Data Entry Error";

}  // namespace zmcfg
