#pragma once
// The request manager: the one road by which windows obtain receiver data in the
// background. A window registers a request for a message id with a callback; the query
// goes out unless one for the same message is already out; each poll step lets the parser
// read replies, calls back every request waiting for a decoded message, re-sends queries
// that time out with a growing time-out and gives up after the last retry. It also keeps
// the receiver clock (ZDA) and port (PRT) fresh once a minute. No lock: callbacks run on
// the thread that polls.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/Utility.h"
#include "link/Msg_send.h"
#include "link/Msgparser.h"
#include "link/Rxmsgid.h"

class C_SerialPort;

// What the request manager needs of the main window: the link objects (null while the
// link is closed), the main window's receiver type and turn-around time, and its alerts.
class RcvrLinkHost {
 public:
  virtual ~RcvrLinkHost() = default;
  virtual C_SerialPort* LinkPort() = 0;
  virtual C_RcvrMsgSender* LinkSender() = 0;
  virtual C_RcvrInMsgParser* LinkParser() = 0;
  virtual int MainRcvrType() = 0;
  virtual void SetMainRcvrType(int type) = 0;
  virtual int TurnTimeMs() = 0;
  // Alert slots 0..16 (17 = all); levels 0 Idle, 1 Normal, 2 Warning, 3 Alert.
  virtual void ShowAlert(int slot, int level, int durationMs, const std::string& text) = 0;
};

using RcvrReplyHandler = std::function<void(RcvrMsgId msgId, int ok)>;

// How a request ended. Every end reaches its handler by one road: ok is 1 only for Received;
// while the handler runs, RequestEnd(table) tells the others apart. Withdrawn: packet polling
// was stopped or started again (a transfer, a dial or a baud poll took the line); nothing
// refused the request, and it may be asked again once polling runs.
enum class RcvrRequestEnd { None, Received, GaveUp, LinkClosed, Withdrawn };

struct RcvrRequestRec {
  const void* owner = nullptr;  // free slot when null
  RcvrMsgId msgId = kNoPacket;
  IntervalTimerRec timer;
  unsigned retries = 0;
  unsigned maxRetries = 0;
  int reportFailure = 0;
  RcvrReplyHandler handler;
  RcvrQueryParam param;
  std::uint64_t generation = 0;  // tells a reused slot from the request it held before
};

struct RcvrRequestTable {
  static constexpr int kSlots = 300;
  std::array<RcvrRequestRec, kSlots> entries;
  int pendingCount = 0;
  RcvrLinkHost* host = nullptr;

  // Module state that lasts for the program's run.
  bool used = false;  // first-use flag
  IntervalTimerRec zdaTimer, prtTimer;
  IntervalTimerRec rerequestWindow;
  int rerequestCount = -1;
  std::array<bool, kRcvrMsgCount> rerequested{};
  int stallHeld = -1;
  IntervalTimerRec stallTimer;
  std::uint64_t nextGeneration = 1;
  // Withdrawn queries whose replies may still come, one per message, until their time-out
  // would have run out: such a reply answers nobody, not a later query of the same message.
  std::array<bool, kRcvrMsgCount> owed{};
  std::array<IntervalTimerRec, kRcvrMsgCount> owedTimer{};
  bool endingAll = false;  // every pending request is being told its end
  RcvrRequestEnd ending = RcvrRequestEnd::None;  // the end the running handler is told
};

void InitRequestTable(RcvrRequestTable& table, RcvrLinkHost* host);
void ClearRequestTable(RcvrRequestTable& table);
void FreeRequestSlot(RcvrRequestTable& table, int index);
void RequestRcvrData(RcvrRequestTable& table, const void* owner, RcvrMsgId msgId,
                     RcvrReplyHandler handler, int reportFailure, unsigned maxRetries,
                     const RcvrQueryParam& param = {});
void PollRcvrReplies(RcvrRequestTable& table);
// The link is going: every pending request ends at once, its handler called with ok 0 in
// slot order (while the link objects still exist, so that handlers act as on any failure).
// A request made meanwhile, or while no link is open, fails at once too: nothing would ever
// answer or time it out.
void FailAllRequests(RcvrRequestTable& table);
// Packet polling stops or starts again: every pending request ends as Withdrawn, its handler
// told as FailAllRequests tells it, so that no window waits for a reply that nothing will
// match any more. A request made from inside such a handler is dropped.
void WithdrawAllRequests(RcvrRequestTable& table);
// Inside a handler: how its request ended.
inline RcvrRequestEnd RequestEnd(const RcvrRequestTable& table) { return table.ending; }
void CancelOwnerRequests(RcvrRequestTable& table, const void* owner);
void CancelRequest(RcvrRequestTable& table, const void* owner, RcvrMsgId msgId);
double GetRcvrTime(RcvrRequestTable& table);

// Copies the parser's decoded record of msgId into dst and returns its update stamp; -1
// (nothing copied) without a parser, for an id outside 8..66, or when Rec is not that id's
// record.
template <class Rec>
std::int64_t CopyRcvrReply(RcvrRequestTable& table, RcvrMsgId msgId, Rec& dst) {
  C_RcvrInMsgParser* parser = table.host ? table.host->LinkParser() : nullptr;
  if (!parser || msgId < 8 || msgId > 66) return -1;
  return parser->CopyRecord(msgId, dst);
}
