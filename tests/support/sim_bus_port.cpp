/*
 * Hands each write to the simulated bus at the fake clock's time and serves reads from a buffer
 * that is refilled from the bus output.
 */
#include "support/sim_bus_port.h"

void TSimBusPort::SetParams(int baud, int, char parity, int) {
  line_.Baud = baud;
  line_.Parity = parity;
}

void TSimBusPort::Send(std::string_view bytes) {
  bus_.Feed(bytes, line_, clock_.Milliseconds());
}

bool TSimBusPort::ReceiveByte(uint8_t& byte) {
  return TakeByte(byte, 1);
}

bool TSimBusPort::ReceiveBufferedByte(uint8_t& byte) {
  return TakeByte(byte, 0);
}

bool TSimBusPort::TakeByte(uint8_t& byte, int waitMs) {
  if (pending_.empty()) {
    bus_.Tick(clock_.Milliseconds());
    pending_ = bus_.TakeOutput();
  }
  // An empty read advances the fake clock by waitMs: 1 for ReceiveByte, 0 for ReceiveBufferedByte.
  if (pending_.empty()) {
    clock_.Advance(waitMs);
    return false;
  }
  byte = static_cast<uint8_t>(pending_.front());
  pending_.erase(0, 1);
  return true;
}
