#pragma once
// Parse and write functions of the key forms that the settings tables of several
// programs share: Yes/No flags, bounded texts, window placements, and the three
// AUTO_RINEX values. Each pairs with a ConfigKeyRec whose variable is of the named type.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Cfgfile.h"

namespace cfgkeys {

// variable: std::int32_t, written "Yes" or "No".
bool ParseBool(std::string_view v, void* var);
void WriteBool(const char* key, void* var, std::string& out);

// variable: std::string of at most Max characters.
template <std::size_t Max>
bool ParseText(std::string_view v, void* var) {
  return ParseTextValue(v, *static_cast<std::string*>(var), Max);
}
void WriteText(const char* key, void* var, std::string& out);

// variable: std::int32_t, "%d" within Min..Max.
template <int Min, int Max>
bool ParseIntRange(std::string_view v, void* var) {
  ConfigScan scan(v);
  int n = 0;
  if (!scan.Int(n) || n < Min || n > Max) return false;
  *static_cast<std::int32_t*>(var) = n;
  return true;
}
void WriteInt(const char* key, void* var, std::string& out);

// variable: WindowPlacementRec.
bool ParsePlacement(std::string_view v, void* var);
void WritePlacement(const char* key, void* var, std::string& out);

// "YES" or "NO" over their own length (any case), then one separator character.
bool ScanYesNoWord(ConfigScan& scan, std::int32_t& flag);

struct AutoRinexValues {
  std::int32_t& convert;
  std::int32_t& naming10_3;
  long& durationS;
};
// "%s,%s,%ld" with Yes/No words. A bad word refuses the value and resets the values
// after it (naming off, 900 s); resetConvertOnBadFirst also turns convert off then.
// A duration below 1 or above 3599 becomes 3600.
bool ParseAutoRinex(std::string_view v, AutoRinexValues values, bool resetConvertOnBadFirst);
void WriteAutoRinex(const char* key, std::int32_t convert, std::int32_t naming10_3, long durationS,
                    std::string& out);

}  // namespace cfgkeys
