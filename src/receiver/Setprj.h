#pragma once
// The receiver project settings without their window: site, session code, serials, month
// and day, operator, user code and the antenna measurements the receiver writes into its
// data files.
#include <string>

#include "link/Rxdecrecs.h"
#include "receiver/Setsess.h"

struct ProjectSettingsRec {
  std::string site, session, rcvrSerial, antSerial, month, day, operatorId, userCode;
  double slant = 0, radius = 0, vertOffset = 0, azimuth = 0, distance = 0;
};

// Height of the antenna above the mark: the slant reduced by the radius, plus the offset.
double AntennaHeight(double slant, double radius, double vertOffset);
// Appends '_' until the text is length characters long.
std::string PadWithUnderscores(std::string text, std::size_t length);

// Field checks: true and the normalised text in text, or false (text untouched).
bool CheckSite(std::string& text);
bool CheckSessionCode(std::string& text);
// Serials and operator (3) and user code (9): the field characters, padded with '_'.
bool CheckPaddedField(std::string& text, std::size_t length);
// Month (1..12) and day (1..31): "__" passes unchanged, else shown as two digits.
bool CheckMonthDay(std::string& text, int hi);

class C_ProjectSession : public C_SettingsSession {
 public:
  static inline const char* kReadText = "Attempting to obtain current receiver project settings.\r\n";
  static inline const char* kSiteError =
      "Illegal entry for site ID (check length and\nany illegal characters).";
  static inline const char* kSessionError = "Illegal value for the session code.";
  static inline const char* kSerialError = "Illegal characters in serial number field.";
  static inline const char* kOperatorError = "Illegal characters in operator initials field.";
  static inline const char* kUserCodeError = "Illegal characters in user code field.";
  static inline const char* kMonthError = "Illegal value for month.";
  static inline const char* kDayError = "Illegal value for day of month.";
  static inline const char* kSlantError = "Illegal value for slant measurement.";
  static inline const char* kRadiusError = "Illegal value for radius measurement.";
  static inline const char* kRadiusSlantError =
      "Illegal value for radius measurement.\nRadius cannot be larger than slant.";
  static inline const char* kVertError = "Illegal value for vertical offset measurement.";
  static inline const char* kAzimuthError = "Illegal value for azimuth measurement.";
  static inline const char* kDistanceError = "Illegal value for horizontal distance measurement.";

  ProjectSettingsRec current{}, sent{};
  InfReplyRec inf{};
  AntReplyRec ant{};

  // The five antenna edits in order (slant, radius, vertical offset, azimuth, distance).
  // Returns -1 when all pass (stored), else the index of the edit that failed and its
  // message; a radius above the slant gives index 1 and restores both.
  struct AntennaCheck {
    int failed = -1;
    const char* message = nullptr;
  };
  AntennaCheck CheckAntenna(const std::string texts[5]);
  static bool CompareProject(const ProjectSettingsRec& a, const ProjectSettingsRec& b);

 protected:
  std::vector<Request> Requests() override { return {{kMsgInf}, {kMsgAnt}}; }
  void CopyReply(RcvrMsgId msgId) override;
  void Unpack() override;
  bool Compare() override { return CompareProject(current, sent); }
  void TakeSent() override { sent = current; }
  int StepCount() override { return 3; }
  void SendStep(int step, C_RcvrMsgSender& sender) override;
  const char* ReadingText() override { return kReadText; }
};
