#include "link/Rxmsgid.h"

std::string ReplyHeaderText(RcvrMsgId id) {
  if (id < 0 || id >= kRcvrMsgCount) return {};
  return kReplyHeaders[static_cast<std::size_t>(id)].headerText;
}
