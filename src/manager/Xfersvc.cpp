#include "manager/Xfersvc.h"

namespace {
C_TransferServices* g_services = nullptr;
C_TransferServices& StandIn() {
  static C_TransferServices none;
  return none;
}
}  // namespace

C_TransferServices& TransferServices() { return g_services ? *g_services : StandIn(); }
void InstallTransferServices(C_TransferServices* s) { g_services = s; }
