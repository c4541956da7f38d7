#include "transfer/Zmdmlink.h"

C_ZModem::C_ZModem(bool baseNameOnly, C_SerialPort* port, int logLevel)
    : C_ZModem(baseNameOnly, static_cast<ZmLink*>(nullptr), logLevel) {
  if (port) {
    ownLink_ = std::make_unique<ZmSerialLink>(*port);
    port_ = ownLink_.get();
  }
}
