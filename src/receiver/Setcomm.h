#pragma once
// The receiver communication port settings without their window: the port speeds, the
// receiver's modem and the checks of the modem strings that go into the MDM sentence.
#include <array>
#include <string>
#include <string_view>

struct CommSettingsRec {
  std::array<int, 4> portSpeed{};  // speed codes of ports A..D (0..9)
  char modemPort = 'A';
  int modemSpeed = 0;
  std::string modemStatus;
  int modemType = 0;  // 0 disabled, 1..4 the known modems, 5 user defined
  std::string init, config, dataEscape, commandEscape, hang;
  std::string endOfLine = "CRLF";
  bool initialiseModem = false;
};

enum class ModemString { Init, Config, DataEscape, CommandEscape, Hang };

inline constexpr const char* kCommEntryErrorCaption = "ERROR: Data Entry Error";

// True when text may stand as one field of the MDM sentence. Besides the space and the
// comma the receiver's own field rule refuses, '$' and '*' (they start a sentence and its
// checksum) and control characters (a CR or LF would end the sentence early) are refused:
// the receiver would otherwise act on a sentence the operator never wrote.
bool HasNoSpaceOrComma(std::string_view text);
// nullptr when text is accepted (an empty text is), else the field's entry error.
const char* CheckModemString(ModemString which, std::string_view text);

// The NAM field of the MDM sentence for modem types 1..5, "Unknown" otherwise.
const char* ModemName(int modemType);
// "CR" and "LF" stand; anything else becomes "CRLF".
std::string NormaliseEndOfLine(std::string_view eol);
// The read-back compare: speeds and type always, port and modem speed for a modem, the
// strings only for the user-defined modem.
bool CompareCommSettings(const CommSettingsRec& a, const CommSettingsRec& b);
