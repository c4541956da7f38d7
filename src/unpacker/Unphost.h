#pragma once
// What the unpacker's Qt-free units need of the program around them: its alert slots
// and its message boxes. The main window implements it; tests record what it is asked.
#include <string>

namespace unpk {

enum class BoxIcon { Information, Warning, Stop, Question };

class IUnpackHost {
 public:
  virtual ~IUnpackHost() = default;
  virtual void ShowAlert(int slot, int level, int durationMs, const std::string& text) = 0;
  virtual void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) = 0;
};

// An alert's text as one line for standard error: "<program>: ALERT: ..." (level 3) or
// "<program>: Warning: ...", its lines trimmed and joined, blank lines dropped.
std::string AlertLine(const std::string& program, int level, const std::string& text);

}  // namespace unpk
