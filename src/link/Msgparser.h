#pragma once
// The reply framer: turns the link's byte stream into recognised receiver packets, checks
// them, splits text packets into fields and hands each to the decoder of its message id.
// Also runs the receiver identification. One program-wide object, created with the link;
// one thread at a time.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "link/Rxdecode.h"
#include "link/Rxmsgid.h"
#include "link/Rxreplies.h"

class C_SerialPort;
class C_RcvrMsgSender;

// RcvrType: 0 no receiver identified, 1..14 the receiver models.
using RcvrType = int;

class C_RcvrInMsgParser {
 public:
  static constexpr int kMaxFields = 200;
  static constexpr int kMaxFieldChars = 127;
  static constexpr int kPacketSize = 2048;

  C_RcvrInMsgParser(C_SerialPort* port, C_RcvrMsgSender* sender);

  // The main window's side: its line turn-around time (ms) and its receiver-present flag.
  void SetTurnTimeMs(int ms) { turnTimeMs_ = ms; }
  int GetTurnTimeMs() const { return turnTimeMs_; }
  void SetReceiverPresentHook(std::function<void()> hook) { onPresent_ = std::move(hook); }

  // Reads at most one packet: 1 and its id when one was read, checked and decoded; else 0
  // and msgId kNoPacket.
  int GetPacket(int timeoutMs, int* msgId, int* checksumError, int* packetError);
  // The receiver type; queries the receiver when unknown or forced.
  RcvrType GetRcvrId(int force);
  RcvrType GetRcvrType() const { return rcvrType_; }

  int GetGisFieldFlag() const { return optionC_; }
  double GetRcvrTime() const { return rcvrTime_; }
  static void GetHeaderText(RcvrMsgId id, char* dst);

  // Receiver port (PRT reply).
  void ResetPortInfo();
  bool HasPortLetter() const { return portLetter_ != ' '; }
  int GetPortLetter() const { return portLetter_ == ' ' ? -1 : portLetter_; }
  int GetPortBaud() const { return portBaud_; }

  // Arrival stamps (ms on the platform clock, -1 never).
  std::int64_t GetAckStamp() const { return stamps_[kMsgAck]; }
  std::int64_t GetNakStamp() const { return stamps_[kMsgNak]; }
  std::int64_t GetStamp(RcvrMsgId id) const {
    return (id >= 0 && id < kRcvrMsgCount) ? stamps_[static_cast<std::size_t>(id)] : -1;
  }

  // FIL reply: busy and stamped for "BUSY", else not busy with stamp -1.
  int GetFilBusy() const { return filBusy_; }
  std::int64_t GetFilStamp() const { return stamps_[kMsgFil]; }

  // MDM stamp (-1 invalid).
  void InvalidateMdm() { stamps_[kMsgMdm] = -1; }
  std::int64_t GetMdmStamp() const { return stamps_[kMsgMdm]; }

  // Records read directly (they have no copy through the request manager) and the
  // stateful decoders' state.
  const FlsReplyRec& Fls() const { return fls_; }
  const RwoReplyRec& Rwo() const { return rwo_; }
  const CfgReplyRec& Cfg() const { return cfg_; }
  const C_AlmanacTable& Almanac() const { return almanac_; }
  const C_MeasEpoch& MeasEpoch() const { return epoch_; }
  const C_RtcmMsgStore& RtcmStore() const { return rtcm_; }
  // SNV, SNG or ION: the last packet of that kind.
  const NavPacketRec& NavPacket(RcvrMsgId id) const {
    return id == kMsgSng ? sng_ : id == kMsgIon ? ion_ : snv_;
  }

  const RidReplyRec& Rid() const { return rid_; }
  const std::string& RidSentence() const { return ridSentence_; }
  const ZdaReplyRec& Zda() const { return zda_; }

  // Copies the decoded record of id into dst when Rec is that id's record type; returns
  // the record's stamp, or -1 (and copies nothing) otherwise.
  template <class Rec>
  std::int64_t CopyRecord(RcvrMsgId id, Rec& dst) const {
    if (id < 0 || id >= kRcvrMsgCount) return -1;
    const auto& slot = records_[static_cast<std::size_t>(id)];
    if (!slot.rec || slot.type != std::type_index(typeid(Rec))) return -1;
    dst = *static_cast<const Rec*>(slot.rec);
    return stamps_[static_cast<std::size_t>(id)];
  }

  // Statistics and the fields of the last split text packet.
  long GoodBytes() const { return goodBytes_; }
  long SkippedBytes() const { return skippedBytes_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const std::string& Field(int i) const;
  const std::vector<std::string>& Fields() const { return fields_; }
  const unsigned char* Packet() const { return packet_.data(); }
  int PacketLength() const { return packetLength_; }

  // Splits at commas into at most 200 fields of at most 127 characters; a last field of 4
  // or more characters whose third character from the end is '*' is cut there. False when
  // the text held more fields or a longer field than that (the fields are then cut).
  bool SplitFields(const char* text, int length);

  // Time and position fields shared by the decoders.
  static bool ParseHhmmss(const std::string& f, double& seconds);
  static bool ParseDegMin(const std::string& f, const std::string& hemisphere, bool latitude,
                          double& value);

 private:
  struct RecordSlot {
    std::type_index type = std::type_index(typeid(void));
    const void* rec = nullptr;
  };
  template <class Rec>
  void Register(RcvrMsgId id, const Rec& rec) {
    records_[static_cast<std::size_t>(id)] = {std::type_index(typeid(Rec)), &rec};
  }

  void FindNextPacket(int timeoutMs);
  int MatchHeader(int held);
  bool IsSync(unsigned char b) const { return b == '$' || b == 'R' || b == 'S' || b == 'E'; }
  void SkipToSync();
  void ReadText(const ReplyHeaderRec& h);
  void ReadBinary(const ReplyHeaderRec& h);
  void RunCheck(int check, const ReplyHeaderRec& h);
  void NoteBytes();
  void Stamp(RcvrMsgId id);

  int Decode(RcvrMsgId id);
  int DecodeRid();
  int DecodePrt();
  int DecodeZda();
  int DecodeFil();
  int DecodeOther(RcvrMsgId id);
  template <class Rec, class Fn>
  int Take(RcvrMsgId id, Rec& keep, Fn decode);

  C_SerialPort* port_;
  C_RcvrMsgSender* sender_;
  int turnTimeMs_ = 0;
  std::function<void()> onPresent_;

  long goodBytes_ = 0;
  long skippedBytes_ = 0;
  long skippedSinceLast_ = 0;
  std::vector<std::string> fields_;
  int currentId_ = -1;
  int binaryMode_ = 0;
  std::array<unsigned char, kPacketSize> packet_{};
  int packetLength_ = -1;
  int checkOk_ = 1;
  int incomplete_ = 0;
  int packetError_ = 0;
  bool splitOverflow_ = false;

  RcvrType rcvrType_ = 0;
  int optionC_ = 0;
  double rcvrTime_ = 0;
  std::int64_t lastGpmsgOffTime_ = -1;
  char portLetter_ = ' ';
  int portBaud_ = -1;

  std::array<std::int64_t, kRcvrMsgCount> stamps_{};
  std::array<RecordSlot, kRcvrMsgCount> records_{};
  RidReplyRec rid_{};
  std::string ridSentence_;
  ZdaReplyRec zda_{};
  int filBusy_ = 0;
  bool lastStarCut_ = false;

  AntReplyRec ant_{};
  CsnReplyRec csn_{};
  ChsReplyRec chs_{};
  ExtReplyRec ext_{};
  FlsReplyRec fls_{};
  GisReplyRec gis_{};
  InfReplyRec inf_{};
  LpcReplyRec lpc_{};
  MdmReplyRec mdm_{};
  PosReplyRec pos_{};
  PprReplyRec ppr_{};
  RngReplyRec rng_{};
  RtlReplyRec rtl_{};
  RwoReplyRec rwo_{};
  DfoReplyRec dfo_{};
  RtcBprReplyRec rtcBpr_{};
  RtcBmoReplyRec rtcBmo_{};
  RtcMsiReplyRec rtcMsi_{};
  RtcRpsReplyRec rtcRps_{};
  SviReplyRec svi_{};
  CfgReplyRec cfg_{};
  FifReplyRec fif_{};
  SavReplyRec sav_{};
  SsnReplyRec ssn_{};
  SvmReplyRec svm_{};
  UtsReplyRec uts_{};
  FrmReplyRec frm_{};
  EpcNetReplyRec epcNet_{};
  NavPacketRec snv_{}, sng_{}, ion_{};
  C_AlmanacTable almanac_;
  C_MeasEpoch epoch_;
  C_RtcmMsgStore rtcm_;
};

// The receiver type of an RID model field (its first two characters name the model; the
// two after them tell the variants of a shared code apart); 0 when unknown.
RcvrType RcvrTypeOfModelField(const std::string& modelField);
// The two-character model code of a receiver type (for the simulated receiver and tests).
const char* ModelCodeOfRcvrType(RcvrType type);
