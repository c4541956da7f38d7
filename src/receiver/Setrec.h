#pragma once
// The recording controls without their window: data type, epoch and port output intervals,
// elevation mask, minimum satellites and the record, ring file, unhealthy and save flags.
// Besides its requests the read queries the PC port's raw output settings (RWO) itself.
#include <string>

#include "common/Utility.h"
#include "link/Rxdecrecs.h"
#include "receiver/Setsess.h"

struct RecordingSettingsRec {
  double recordInterval = 0;  // s
  double outputInterval = 0;  // s, when available
  int minSats = 1;
  int elevationMask = 0;
  int dataMode = 0;
  char smoothing = 'N';
  int wModeSwitch = 2;
  bool record = false;
  bool ringFile = false;
  bool unhealthy = false;
  bool save = false;
};

// The interval edits' check: a number 0.01..999 rounded to whole milliseconds and to an
// interval the receiver has, at least 0.1 s. On success value and shown hold the result.
bool CheckRecordingInterval(const std::string& text, double& value, std::string& shown);
// The integer edits' checks.
bool CheckElevationMask(const std::string& text, int& value);
bool CheckMinSats(const std::string& text, int& value);

class C_RecordingSession : public C_SettingsSession {
 public:
  static inline const char* kIntervalError = "Illegal value for epoch interval.";
  static inline const char* kMaskError = "Illegal value for elevation mask.";
  static inline const char* kMinSvError = "Illegal value for minimum SVs.";

  RecordingSettingsRec current{}, sent{};
  InfReplyRec inf{};
  PprReplyRec ppr{};
  RngReplyRec rng{};
  SavReplyRec sav{};
  SsnReplyRec ssn{};
  FrmReplyRec frm{};
  bool outputAvailable = false;
  int readPhase = 0;
  int rwoQueries = 0;

  bool SessionActive() const { return ssn.mode == 'Y' || ssn.mode == 'S'; }
  static bool Mode7Offered();
  // The data type item after the list's rules (the data mode is corrected with it).
  int DataTypeItem();
  void SetDataTypeItem(int item);
  static bool CompareRecording(const RecordingSettingsRec& a, const RecordingSettingsRec& b,
                               bool sessionActive, bool outputAvailable);

 protected:
  std::vector<Request> Requests() override;
  void CopyReply(RcvrMsgId msgId) override;
  void Unpack() override;
  bool Compare() override {
    return CompareRecording(current, sent, SessionActive(), outputAvailable);
  }
  void TakeSent() override { sent = current; }
  int StepCount() override { return 10; }
  void SendStep(int step, C_RcvrMsgSender& sender) override;
  void ReadTick() override;

 private:
  bool RwoCame() const;
  void QueryRwo();
  bool Needed(RcvrMsgId id) const;
  IntervalTimerRec rwoTimer_{};
  std::int64_t rwoStamp_ = -1;
  bool withRng_ = false;
};
