#include "receiver/Setsvs.h"

#include <cctype>

#include "link/Rxmsgmgr.h"

void C_SatSelectSession::CopyReply(RcvrMsgId msgId) {
  if (RcvrRequestTable* t = Table(); t && msgId == kMsgSvm) CopyRcvrReply(*t, msgId, svm);
}

void C_SatSelectSession::Unpack() {
  // 'F' and 'D' both mean not tracked.
  for (int i = 0; i < 32; ++i)
    current.tracked[i] = std::toupper(static_cast<unsigned char>(svm.mode[i])) == 'N' ? 1 : 0;
}

bool C_SatSelectSession::CompareSats(const SatSelectionRec& a, const SatSelectionRec& b) {
  for (int i = 0; i < 32; ++i)
    if ((a.tracked[i] != 0) != (b.tracked[i] != 0)) return false;
  return true;
}
