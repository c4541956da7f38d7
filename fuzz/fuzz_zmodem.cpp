// folders: transfer link manager common platform
// Peer bytes into the ZModem engine's poll loop, in both directions: the first input byte
// picks a download (with or without resume and growth) or an upload and the time that
// passes between polls; the rest arrives in steps between polls (zmsession.h), so that
// headers and sub-packets split anywhere, and the link takes writes in part and keeps
// bytes pending as the input says. Whatever the peer sends, the engine must stay inside
// its buffers and end or keep going cleanly.
#include "zmsession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zmfuzz::Replay(data, size);
  return 0;
}
