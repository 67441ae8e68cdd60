#pragma once

// The program's link talking to simulated instruments in process: a serial
// port that hands every write to a simulated bus and reads its answers, all
// on the fake clock, so that time-outs of silent addresses cost no waiting.

#include <cstdint>
#include <string>
#include <string_view>

#include "comm/serial_port.h"
#include "comm/ticks.h"
#include "sim/bus.h"

class TSimBusPort : public ISerialPort {
 public:
  TSimBusPort(trivalon::sim::TSimBus& bus, TFakeTickClock& clock) : bus_(bus), clock_(clock) {}

  void SetPort(int number) override { port_ = number; }
  int PortNumber() const override { return port_; }
  void SetParams(int baud, int dataBits, char parity, int stopBits) override;
  void SetActive(bool active) override { active_ = active; }
  bool Active() const override { return active_; }
  void SetRtsToggle(bool) override {}
  void Send(std::string_view bytes) override;
  bool ReceiveByte(uint8_t& byte) override;
  bool ReceiveBufferedByte(uint8_t& byte) override;
  int LastError() const override { return 0; }
  void SetRecorder(ITrafficRecorder*) override {}

 private:
  bool TakeByte(uint8_t& byte, int waitMs);
  trivalon::sim::TSimBus& bus_;
  TFakeTickClock& clock_;
  trivalon::sim::TLineSettings line_;
  std::string pending_;
  int port_ = 1;
  bool active_ = false;
};
