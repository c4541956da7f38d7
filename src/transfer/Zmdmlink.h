#pragma once
// The engine's link over the program's buffered serial port.
#include "link/Serport.h"
#include "transfer/Zmodem.h"

class ZmSerialLink : public ZmLink {
 public:
  explicit ZmSerialLink(C_SerialPort& port) : port_(port) {}
  int BytesAvailable() override { return port_.BytesAvailable(); }
  unsigned char ReadByte() override { return port_.ReadByte(); }
  // A held line keeps a write waiting only briefly, so that the engine's wait for it sees
  // the stop request and the lost device in time; the engine offers the rest again.
  int Write(const void* bytes, int count) override { return port_.Write(bytes, count, kWriteSliceMs); }
  bool IsTransmitPending() override { return port_.IsTransmitPending() != 0; }
  long OutputQueued() override { return port_.OutputQueued(); }
  void FlushInput() override { port_.FlushInput(); }
  int GetCharTime() override { return port_.GetCharTime(); }
  long GetBaudRate() override { return port_.GetBaudRate(); }
  bool DeviceGone() override { return port_.DeviceGone(); }

  static constexpr int kWriteSliceMs = 100;

 private:
  C_SerialPort& port_;
};
