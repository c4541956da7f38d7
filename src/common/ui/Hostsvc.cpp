#include "common/ui/Hostsvc.h"

namespace host {
namespace {
Services& Fallback() {
  static Services none;
  return none;
}
Services* g_current = nullptr;
}  // namespace

Services& Current() { return g_current ? *g_current : Fallback(); }
void Install(Services* s) { g_current = s; }

}  // namespace host
