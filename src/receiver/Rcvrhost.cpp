#include "receiver/Rcvrhost.h"

namespace rcvrhost {
namespace {
Services g_standIn;
Services* g_current = nullptr;
}  // namespace

Services& Current() { return g_current ? *g_current : g_standIn; }
void Install(Services* s) { g_current = s; }

}  // namespace rcvrhost
