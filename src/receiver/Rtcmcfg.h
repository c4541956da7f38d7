#pragma once
// The RTCM configuration dialog without its window: the settings record, the read of RTL and
// then the base (RTC,BPR and RTC,MSI) or rover (RTC,RPS) replies, the field checks, and the
// `$PKLBS,RTC` send plan of each mode, one sentence step per 100 ms tick.
#include <array>
#include <cstdint>
#include <string>

#include "link/Rxdecrecs.h"
#include "receiver/Setsess.h"

namespace rtcmcfg {

inline constexpr int kSlots = 10;
// The message type each slot stands for (slot 7 also sends 19, slot 8 also 21).
inline constexpr std::array<int, kSlots> kSlotType = {1, 2, 3, 6, 9, 15, 16, 18, 20, 22};
inline constexpr int kTextMax = 90;

struct RtcmSettingsRec {
  std::uint8_t mode = 0;  // 0 Off, 1 Base, 2 Remote
  char port = 0;
  std::uint8_t baseFlag = 0;
  char autoDiff = 0;
  std::uint16_t stationId = 0;
  std::int16_t health = 0;
  std::int16_t speedCode = 0;
  std::int16_t maxAge = 0;
  char reset = 0;
  char sequence = 0;
  std::int16_t quality = 0;
  std::array<std::uint8_t, kSlots> slotType{};
  std::array<std::uint8_t, kSlots> slotRate{};
  std::int16_t eotCode = 0;
  std::string text;  // at most 90 characters
};

void UnpackRtl(const RtlReplyRec& r, RtcmSettingsRec& s);
void UnpackBpr(const RtcBprReplyRec& r, RtcmSettingsRec& s);
void UnpackMsi(const RtcMsiReplyRec& r, RtcmSettingsRec& s);
void UnpackRps(const RtcRpsReplyRec& r, RtcmSettingsRec& s);
void NormaliseSettings(RtcmSettingsRec& s);
int CountContinuousRates(const RtcmSettingsRec& s);
// (slot, rate) by rate, ascending; equal rates keep slot order.
std::array<std::pair<int, int>, kSlots> SortSlotsByRate(const RtcmSettingsRec& s);
// What the read-back must agree on in the current mode.
bool SameSettings(const RtcmSettingsRec& a, const RtcmSettingsRec& b);

// Field checks: the value, or the message of the error box ("Data Entry Error.").
struct Entry {
  bool ok = false;
  int value = 0;
  std::string message;
};
inline constexpr const char* kEntryCaption = "Data Entry Error.";
Entry CheckStationId(const std::string& text);
Entry CheckHealth(const std::string& text);
// 1..1199: the receiver takes no maximum age of 0, so one would never read back as sent.
Entry CheckMaxAge(const std::string& text);
Entry CheckQuality(const std::string& text);
Entry CheckRate(int slot, const std::string& text);
// The type 16 text goes into a sentence: no '$', '*', ',' or control characters.
bool TextAllowed(const std::string& text);
inline constexpr const char* kTextError =
    "Invalid entry for the RTCM Type 16 Message: it cannot hold '$', '*', ',' or control "
    "characters.";

inline constexpr const char* kContinuousText =
    "Only one message with a \"continuous\" (i.e., 99) output\n rate is permitted at a time.  "
    "You must correct this before\n sending these settings to the receiver.";
inline constexpr const char* kType22Text =
    "When configuring Type 22 messages, you should ensure that Type 3\nmessages are configured "
    "at the same rate as Type 22 messages.\n\nWould you like to continue anyway (i.e., with a "
    "possible\nerroneous Type 3/22 configuration)?";
inline constexpr const char* kType22Caption = "Warning: Possible Type 3/22 Configuration Conflict";
inline constexpr const char* kReadingText =
    "Attempting to obtain current RTCM configuration data from the receiver.\r\n";
inline constexpr const char* kSendingText = "Sending changes to the receiver...\r\n";

}  // namespace rtcmcfg

// The dialog's session: read RTL, then by its mode RTC,BPR and RTC,MSI or RTC,RPS; send the
// mode's plan (Off 1 step, Base 16, Remote 6, one more for the reset) and read back.
class C_RtcmCfgSession : public C_SettingsSession {
 public:
  rtcmcfg::RtcmSettingsRec current, sent, firstRead;
  bool firstReadTaken = false;

  // The dialog is shown again: the first read of this showing sets the comparison's mode.
  void StartShowing() {
    firstReadTaken = false;
    Start();
  }
  int ReadStep() const { return readStep_; }

 protected:
  std::vector<Request> Requests() override;
  void CopyReply(RcvrMsgId msgId) override;
  void Unpack() override;
  bool Compare() override;
  void TakeSent() override { sent = current; }
  bool CheckBeforeSend() override;
  int StepCount() override;
  void SendStep(int step, C_RcvrMsgSender& sender) override;
  const char* SendingText() override { return rtcmcfg::kSendingText; }
  const char* VerifyText() override { return rtcmcfg::kReadingText; }
  void ReadTick() override;

 private:
  void OnRtcReply(RcvrMsgId msgId, int ok);
  RtlReplyRec rtl_{};
  RtcBprReplyRec bpr_{};
  RtcMsiReplyRec msi_{};
  RtcRpsReplyRec rps_{};
  ReplyState bprState_ = ReplyState::Pending, msiState_ = ReplyState::Pending,
             rpsState_ = ReplyState::Pending;
  int readStep_ = 0;
  std::array<std::pair<int, int>, rtcmcfg::kSlots> order_{};
};
