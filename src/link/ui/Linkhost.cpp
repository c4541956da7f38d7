#include "link/ui/Linkhost.h"

namespace linkwin {
namespace {
Host g_standIn;
Host* g_host = nullptr;
}  // namespace

Host& Current() { return g_host ? *g_host : g_standIn; }
void Install(Host* h) { g_host = h; }

}  // namespace linkwin
