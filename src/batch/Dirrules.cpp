#include "batch/Dirrules.h"

#include <algorithm>

#include "batch/Cycle.h"
#include "common/Cfgfile.h"
#include "common/Utility.h"

namespace drelk {

DirectoryCheck CheckDirectoryText(const C_PostCmdMgr& dirMgr, const std::string& text) {
  DirectoryCheck c;
  std::string t = text;
  TrimBlanks(t);
  c.root = C_UFileCycle::DirectoryRoot(t);
  const TranslationResult r = dirMgr.TranslateCommand(t, c.root, C_PostCmdMgr::kMaxLength);
  c.translation = r.text;
  c.warnings = r.warnings;
  if (r.warnings > 0) {
    if (r.firstCode != kWarnBadWorkDir) {
      c.carets = t;
      c.carets.insert(std::min<std::size_t>(static_cast<std::size_t>(r.firstPosition), t.size()), "^^^");
    }
    c.reason = C_PostCmdMgr::GetWarningText(r.firstCode);
  }
  return c;
}

bool ProcessedInsideSearch(const std::string& searchDir, const std::string& processedTranslation) {
  std::string s = searchDir, p = processedTranslation;
  TrimBlanks(s);
  TrimBlanks(p);
  if (s.empty() || p.empty()) return false;
  return IsPathInside(s, p);
}

int ClampSearchDelay(int minutes) { return std::clamp(minutes, 1, kMaxSearchDelay); }

bool ReadDelayField(const std::string& text, long& value) {
  ConfigScan scan(text);
  long v = 0;
  if (!scan.Int(v) || v < 0) return false;
  value = v;
  return true;
}

long ComposeDelay(const std::string& hours, const std::string& minutes) {
  long h = 0, m = 0;
  if (!ReadDelayField(hours, h)) h = 0;
  if (!ReadDelayField(minutes, m)) m = 0;
  const long d = h * 60 + m;
  return d > kMaxSearchDelay ? -1 : d;
}

}  // namespace drelk
