#include "receiver/ui/Statfact.h"

#include "receiver/ui/Posstwin.h"
#include "receiver/ui/Rcvriwin.h"
#include "receiver/ui/Rtcmstwn.h"
#include "receiver/ui/Satvisw.h"
#include "receiver/ui/Trkstwin.h"

namespace {
TRcvrOptStatWn* g_options = nullptr;
}

TRcvrOptStatWn* RcvrOptionsWindow() {
  if (!g_options) g_options = new TRcvrOptStatWn;
  return g_options;
}

void DestroyRcvrOptionsWindow() {
  delete g_options;
  g_options = nullptr;
}

QWidget* CreateStatusWindow(const std::string& name) {
  if (name == "TEcefPosWin") return new TEcefPosWin;
  if (name == "TGeodPosWin") return new TGeodPosWin;
  if (name == "TRcvrInfoWin") return new TRcvrInfoWin(RcvrOptionsWindow());
  if (name == "TRTCMStatWin") return new TRTCMStatWin;
  if (name == "TRcvrTrackingStatWin") return new TRcvrTrackingStatWin;
  if (name == "TVisibilityForm") return new TVisibilityForm;
  return nullptr;
}
