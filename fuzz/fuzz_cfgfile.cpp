// folders: manager common platform
// The settings reader takes whatever an operator or another program left in the INI file.
// A file that reads must rewrite into a file that reads again; after one more round (a
// value the reader clamps, such as UNUSED_MEM_WARN=0, settles then) the text is stable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Cfgfile.h"
#include "manager/Settings.h"

namespace {
bool Round(std::string_view in, std::string& out) {
  ResetSettings();
  int line = 0;
  bool ok = ReadConfigText(in, SettingsSectionTable(), line);
  if (ok) out = FormatConfigFile(SettingsSectionTable(), SettingsFileHooks());
  FreeConfigLines();
  return ok;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string once, twice, thrice;
  if (!Round(std::string_view(reinterpret_cast<const char*>(data), size), once)) return 0;
  if (!Round(once, twice) || !Round(twice, thrice)) __builtin_trap();
  if (thrice != twice) __builtin_trap();
  return 0;
}
