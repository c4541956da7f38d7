#pragma once
// The rules of the directory entry editor and the options window, without their windows.
#include <string>

#include "transfer/Pstcdmgr.h"

namespace drelk {

// One output directory checked against the directory set of mnemonics: the example
// translation (root as working directory, 256 characters), the warning count, the text
// with "^^^" before the first warning's '$' (empty for a missing working directory) and
// the reason of the first warning.
struct DirectoryCheck {
  std::string root;
  std::string translation;
  int warnings = 0;
  std::string carets;
  std::string reason;
};
DirectoryCheck CheckDirectoryText(const C_PostCmdMgr& dirMgr, const std::string& text);

// A processed-files directory equal to or below the search directory: the filed U-files
// would be found again. Refused by the editor.
bool ProcessedInsideSearch(const std::string& searchDir, const std::string& processedTranslation);

// Options window: the stored delay shown as hours and minutes after clamping it to
// 1..10080 minutes; an edit's text read as "%ld" of 0 or more; the delay of OK.
inline constexpr int kMaxSearchDelay = 10080;
int ClampSearchDelay(int minutes);
bool ReadDelayField(const std::string& text, long& value);
// -1 when above 10080 minutes (too large).
long ComposeDelay(const std::string& hours, const std::string& minutes);

}  // namespace drelk
