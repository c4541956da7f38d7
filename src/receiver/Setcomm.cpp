#include "receiver/Setcomm.h"

bool HasNoSpaceOrComma(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ' || c == ',' || c == '$' || c == '*' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

const char* CheckModemString(ModemString which, std::string_view text) {
  if (HasNoSpaceOrComma(text)) return nullptr;
  switch (which) {
    case ModemString::Init: return "Illegal characters in the modem intialization string.";
    case ModemString::Config: return "Illegal characters in the modem configuration string.";
    case ModemString::DataEscape: return "Illegal characters in the modem data escape string.";
    case ModemString::CommandEscape:
      return "Illegal characters in the modem command escape string.";
    case ModemString::Hang: return "Illegal characters in the hang string.";
  }
  return "Illegal characters in the hang string.";
}

const char* ModemName(int modemType) {
  static const char* kNames[] = {"US_ROBOTIC", "TELEBIT_WORLD", "TELEBIT_TRAIL", "TELEBIT_CELL",
                                 "USER_DEF"};
  return modemType >= 1 && modemType <= 5 ? kNames[modemType - 1] : "Unknown";
}

std::string NormaliseEndOfLine(std::string_view eol) {
  if (eol == "CR" || eol == "LF") return std::string(eol);
  return "CRLF";
}

bool CompareCommSettings(const CommSettingsRec& a, const CommSettingsRec& b) {
  if (a.portSpeed != b.portSpeed || a.modemType != b.modemType) return false;
  if (a.modemType == 0) return true;
  if (a.modemPort != b.modemPort || a.modemSpeed != b.modemSpeed) return false;
  if (a.modemType != 5) return true;
  return a.init == b.init && a.config == b.config && a.dataEscape == b.dataEscape &&
         a.commandEscape == b.commandEscape && a.hang == b.hang && a.endOfLine == b.endOfLine;
}
