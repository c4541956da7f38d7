#include "common/Cfgkeys.h"

namespace cfgkeys {

bool ParseBool(std::string_view v, void* var) { return ParseYesNo(v, *static_cast<std::int32_t*>(var)); }
void WriteBool(const char* key, void* var, std::string& out) {
  AppendKeyLine(out, key, YesNoText(*static_cast<std::int32_t*>(var)));
}

void WriteText(const char* key, void* var, std::string& out) {
  AppendKeyLine(out, key, *static_cast<std::string*>(var));
}

void WriteInt(const char* key, void* var, std::string& out) {
  AppendFormat(out, "%s=%d\n", key, *static_cast<std::int32_t*>(var));
}

bool ParsePlacement(std::string_view v, void* var) {
  ConfigScan scan(v);
  return ScanWindowPlacement(scan, *static_cast<WindowPlacementRec*>(var));
}
void WritePlacement(const char* key, void* var, std::string& out) {
  AppendKeyLine(out, key, FormatWindowPlacement(*static_cast<WindowPlacementRec*>(var)));
}

bool ScanYesNoWord(ConfigScan& scan, std::int32_t& flag) {
  char sep;
  if (scan.Word("YES")) {
    flag = 1;
  } else if (scan.Word("NO")) {
    flag = 0;
  } else {
    return false;
  }
  scan.Char(sep);
  return true;
}

bool ParseAutoRinex(std::string_view v, AutoRinexValues values, bool resetConvertOnBadFirst) {
  ConfigScan scan(v);
  if (!ScanYesNoWord(scan, values.convert)) {
    if (resetConvertOnBadFirst) values.convert = 0;
    values.naming10_3 = 0;
    values.durationS = 900;
    return false;
  }
  if (!ScanYesNoWord(scan, values.naming10_3)) {
    values.naming10_3 = 0;
    values.durationS = 900;
    return false;
  }
  long d = 0;
  if (!scan.Int(d)) return false;
  values.durationS = (d < 1 || d >= 3600) ? 3600 : d;
  return true;
}

void WriteAutoRinex(const char* key, std::int32_t convert, std::int32_t naming10_3, long durationS,
                    std::string& out) {
  AppendFormat(out, "%s=%s,%s,%ld\n", key, YesNoText(convert), YesNoText(naming10_3), durationS);
}

}  // namespace cfgkeys
