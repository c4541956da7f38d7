#include "link/Rxmsgmgr.h"

#include <vector>

#include "common/Diagnost.h"
#include "link/Serport.h"

namespace {

C_SerialPort* PortOf(RcvrRequestTable& t) { return t.host ? t.host->LinkPort() : nullptr; }
C_RcvrMsgSender* SenderOf(RcvrRequestTable& t) { return t.host ? t.host->LinkSender() : nullptr; }
C_RcvrInMsgParser* ParserOf(RcvrRequestTable& t) { return t.host ? t.host->LinkParser() : nullptr; }
int TurnOf(RcvrRequestTable& t) { return t.host ? t.host->TurnTimeMs() : 0; }

void SendQueryOf(RcvrRequestTable& t, RcvrMsgId id, const RcvrQueryParam& param) {
  if (C_RcvrMsgSender* s = SenderOf(t)) s->SendQuery(id, param, 0);
}

bool ValidId(int id) { return id >= 0 && id < kRcvrMsgCount; }

struct SlotRef {
  int index;
  std::uint64_t generation;
};

bool StillHeld(const RcvrRequestTable& t, const SlotRef& r) {
  const RcvrRequestRec& s = t.entries[static_cast<std::size_t>(r.index)];
  return s.owner != nullptr && s.generation == r.generation;
}

// The one road by which a request's end reaches its owner.
void Tell(RcvrRequestTable& t, const RcvrReplyHandler& h, RcvrMsgId id, RcvrRequestEnd end) {
  if (!h) return;
  const RcvrRequestEnd outer = t.ending;
  t.ending = end;
  h(id, end == RcvrRequestEnd::Received ? 1 : 0);
  t.ending = outer;
}

void EndAllRequests(RcvrRequestTable& table, RcvrRequestEnd end) {
  // A new link owes nothing, even when the port closes from inside a withdrawal.
  if (end == RcvrRequestEnd::LinkClosed) table.owed.fill(false);
  if (table.endingAll) return;  // a handler that ends them again finds them ending
  std::vector<SlotRef> ending;
  for (int i = 0; i < RcvrRequestTable::kSlots; ++i) {
    const RcvrRequestRec& s = table.entries[static_cast<std::size_t>(i)];
    if (!s.owner) continue;
    ending.push_back({i, s.generation});
    if (end != RcvrRequestEnd::Withdrawn || !ValidId(s.msgId)) continue;
    const double left = IntervalRemainingMs(s.timer);
    if (left <= 0) continue;
    const auto k = static_cast<std::size_t>(s.msgId);
    if (!table.owed[k] || IntervalRemainingMs(table.owedTimer[k]) < left)
      StartInterval(static_cast<std::int64_t>(left) + 1, table.owedTimer[k]);
    table.owed[k] = true;
  }
  // Each slot stays held until its owner is told, so that an owner who goes meanwhile (its
  // window closed from inside another's handler) cancels it and is not called back. No
  // request is taken while ending, so no slot is reused.
  table.endingAll = true;
  for (const SlotRef& r : ending) {
    if (!StillHeld(table, r)) continue;
    RcvrRequestRec& s = table.entries[static_cast<std::size_t>(r.index)];
    const RcvrMsgId id = s.msgId;
    RcvrReplyHandler h = s.handler;
    FreeRequestSlot(table, r.index);
    Tell(table, h, id, end);
  }
  ClearRequestTable(table);
  table.endingAll = false;
}

}  // namespace

void InitRequestTable(RcvrRequestTable& table, RcvrLinkHost* host) {
  table = RcvrRequestTable{};
  table.host = host;
}

void ClearRequestTable(RcvrRequestTable& table) {
  for (auto& s : table.entries) s = RcvrRequestRec{};
  table.pendingCount = 0;
}

void FreeRequestSlot(RcvrRequestTable& table, int index) {
  if (index < 0 || index >= RcvrRequestTable::kSlots) return;
  RcvrRequestRec& s = table.entries[static_cast<std::size_t>(index)];
  if (!s.owner) return;
  s = RcvrRequestRec{};
  if (table.pendingCount > 0) --table.pendingCount;
}

void RequestRcvrData(RcvrRequestTable& table, const void* owner, RcvrMsgId msgId,
                     RcvrReplyHandler handler, int reportFailure, unsigned maxRetries,
                     const RcvrQueryParam& param) {
  if (!owner) return;
  if (table.endingAll || !ParserOf(table)) {
    // A handler that asks again from inside its end is not told twice.
    if (!table.endingAll) Tell(table, handler, msgId, RcvrRequestEnd::LinkClosed);
    return;
  }
  // Keep-alive of the receiver clock and port.
  if (!table.used) {
    table.used = true;
    StartInterval(60000, table.zdaTimer);
    SendQueryOf(table, kMsgZda, {});
    StartInterval(61000, table.prtTimer);
    SendQueryOf(table, kMsgPrt, {});
  } else if (table.host) {
    C_RcvrInMsgParser* parser = ParserOf(table);
    if (table.host->MainRcvrType() == 0 && parser) table.host->SetMainRcvrType(parser->GetRcvrId(1));
    if (table.host->MainRcvrType() != 1) {
      if (IntervalExpired(table.zdaTimer)) {
        SendQueryOf(table, kMsgZda, {});
        StartInterval(60000, table.zdaTimer);
      }
      if (IntervalExpired(table.prtTimer)) {
        SendQueryOf(table, kMsgPrt, {});
        StartInterval(60000, table.prtTimer);
      }
    }
  }

  for (const auto& s : table.entries)
    if (s.owner == owner && s.msgId == msgId && s.param == param) return;

  int free = -1;
  for (int i = 0; i < RcvrRequestTable::kSlots; ++i) {
    if (!table.entries[static_cast<std::size_t>(i)].owner) {
      free = i;
      break;
    }
  }
  if (free < 0) {
    // A full table cannot take the request: say so at once rather than never.
    Tell(table, handler, msgId, RcvrRequestEnd::GaveUp);
    return;
  }

  bool alreadyOut = false;
  for (const auto& s : table.entries)
    if (s.owner && s.msgId == msgId) alreadyOut = true;

  RcvrRequestRec& slot = table.entries[static_cast<std::size_t>(free)];
  slot.owner = owner;
  slot.msgId = msgId;
  slot.retries = 0;
  slot.maxRetries = maxRetries;
  slot.reportFailure = reportFailure;
  slot.handler = std::move(handler);
  slot.param = param;
  slot.generation = table.nextGeneration++;
  C_SerialPort* port = PortOf(table);
  std::int64_t timeout = 500 + (port ? 30LL * port->GetCharTime() : 0) + TurnOf(table) +
                         300LL * table.pendingCount;
  StartInterval(timeout, slot.timer);
  ++table.pendingCount;
  if (!alreadyOut) SendQueryOf(table, msgId, param);
}

void PollRcvrReplies(RcvrRequestTable& table) {
  C_RcvrInMsgParser* parser = ParserOf(table);
  if (!parser) return;
  table.rerequested.fill(false);

  bool anyPacket = false;
  for (int n = 0; n < 30; ++n) {
    int id = kNoPacket, ce = 0, pe = 0;
    if (!parser->GetPacket(1, &id, &ce, &pe)) break;
    anyPacket = true;
    table.stallHeld = -1;
    if (id == kMsgFil && parser->GetFilBusy())
      DiagPrintf(1000, 1000, true, "Receiver indicates BUSY FAT\n");
    if (ValidId(id) && table.owed[static_cast<std::size_t>(id)]) {
      table.owed[static_cast<std::size_t>(id)] = false;
      if (!IntervalExpired(table.owedTimer[static_cast<std::size_t>(id)])) continue;
    }
    std::vector<SlotRef> waiting;
    for (int i = 0; i < RcvrRequestTable::kSlots; ++i) {
      const RcvrRequestRec& s = table.entries[static_cast<std::size_t>(i)];
      if (s.owner && s.msgId == id) waiting.push_back({i, s.generation});
    }
    for (const SlotRef& r : waiting) {
      if (!StillHeld(table, r)) continue;
      RcvrReplyHandler h = table.entries[static_cast<std::size_t>(r.index)].handler;
      FreeRequestSlot(table, r.index);
      Tell(table, h, static_cast<RcvrMsgId>(id), RcvrRequestEnd::Received);
    }
    parser = ParserOf(table);  // a handler may have closed the link
    if (!parser) return;
  }

  // Stall watch: bytes that sit in the link without forming a packet.
  C_SerialPort* port = PortOf(table);
  if (!anyPacket && port) {
    int held = port->BytesAvailable();
    if (table.stallHeld <= 0 || held != table.stallHeld) {
      table.stallHeld = held;
      StartInterval(TurnOf(table) + 50, table.stallTimer);
    } else if (IntervalExpired(table.stallTimer)) {
      table.stallHeld = -1;
      // Drop the stuck start byte itself, then everything up to the next packet start.
      port->ReadByte();
      while (port->BytesAvailable() > 0) {
        unsigned char b = port->PeekByte();
        if (b == '$' || b == 'R' || b == 'S' || b == 'E') break;
        port->ReadByte();
      }
    }
  }

  // Time-outs.
  std::vector<SlotRef> due;
  for (int i = 0; i < RcvrRequestTable::kSlots; ++i) {
    const RcvrRequestRec& s = table.entries[static_cast<std::size_t>(i)];
    if (s.owner && IntervalExpired(s.timer)) due.push_back({i, s.generation});
  }
  for (const SlotRef& r : due) {
    if (!StillHeld(table, r)) continue;
    RcvrRequestRec& s = table.entries[static_cast<std::size_t>(r.index)];
    ++s.retries;
    const std::string header = ReplyHeaderText(s.msgId);
    if (s.retries > s.maxRetries) {
      RcvrMsgId id = s.msgId;
      if (s.reportFailure && table.host) {
        char text[160];
        std::snprintf(text, sizeof text, "%ld attempts to obtain receiver data (%s)\r\n",
                      static_cast<long>(s.maxRetries), header.c_str());
        table.host->ShowAlert(2, 2, 3000, text);
      }
      RcvrReplyHandler h = s.handler;
      FreeRequestSlot(table, r.index);
      Tell(table, h, id, RcvrRequestEnd::GaveUp);
      continue;
    }
    if (s.msgId < 0 || s.msgId >= kRcvrMsgCount || table.rerequested[static_cast<std::size_t>(s.msgId)])
      continue;
    table.rerequested[static_cast<std::size_t>(s.msgId)] = true;
    if (table.rerequestCount < 0 || IntervalExpired(table.rerequestWindow)) {
      StartInterval(10000, table.rerequestWindow);
      table.rerequestCount = 0;
    }
    ++table.rerequestCount;
    C_SerialPort* p = PortOf(table);
    std::int64_t timeout = (table.rerequestCount / 5) * 500LL + 500 +
                           (p ? 30LL * p->GetCharTime() : 0) +
                           static_cast<std::int64_t>(1.5 * TurnOf(table)) +
                           300LL * table.pendingCount;
    DiagPrintf(1000, 1000, true, "Packet re-request (%ld %ld): %s\n",
               static_cast<long>(s.retries), static_cast<long>(timeout), header.c_str());
    SendQueryOf(table, s.msgId, s.param);
    StartInterval(timeout, s.timer);
  }
}

void FailAllRequests(RcvrRequestTable& table) { EndAllRequests(table, RcvrRequestEnd::LinkClosed); }

void WithdrawAllRequests(RcvrRequestTable& table) { EndAllRequests(table, RcvrRequestEnd::Withdrawn); }

void CancelOwnerRequests(RcvrRequestTable& table, const void* owner) {
  for (int i = 0; i < RcvrRequestTable::kSlots; ++i)
    if (owner && table.entries[static_cast<std::size_t>(i)].owner == owner) FreeRequestSlot(table, i);
}

void CancelRequest(RcvrRequestTable& table, const void* owner, RcvrMsgId msgId) {
  for (int i = 0; i < RcvrRequestTable::kSlots; ++i) {
    const RcvrRequestRec& s = table.entries[static_cast<std::size_t>(i)];
    if (owner && s.owner == owner && s.msgId == msgId) FreeRequestSlot(table, i);
  }
}

double GetRcvrTime(RcvrRequestTable& table) {
  C_RcvrInMsgParser* parser = ParserOf(table);
  return parser ? parser->GetRcvrTime() : 0.0;
}
