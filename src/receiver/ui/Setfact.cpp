#include "receiver/ui/Setfact.h"

#include "receiver/ui/Rtcmcfgw.h"
#include "receiver/ui/Setclkwn.h"
#include "receiver/ui/Setcomwn.h"
#include "receiver/ui/Setposwn.h"
#include "receiver/ui/Setprjwn.h"
#include "receiver/ui/Setrecwn.h"
#include "receiver/ui/Setsvwn.h"

std::vector<std::pair<std::string, QWidget*>> CreateSettingsDialogs(QWidget* parent) {
  return {{"TRcvrClockWin", new TRcvrClockWin(parent)},
          {"TRcvrCommSetWin", new TRcvrCommSetWin(parent)},
          {"TSetPositionWin", new TSetPositionWin(parent)},
          {"TSetProjectWin", new TSetProjectWin(parent)},
          {"TSetRecParamWin", new TSetRecParamWin(parent)},
          {"TRcvrSetSatsWin", new TRcvrSetSatsWin(parent)},
          {"TRTCMCfgWin", new TRTCMCfgWin(parent)}};
}
