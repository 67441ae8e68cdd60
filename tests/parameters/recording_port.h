/*
 * Serves as a serial port for tests: it forwards every call to a TSimBusPort on the simulated bus.
 * On Send it also appends each recognised request frame to a caller-owned list, then passes the
 * bytes on unchanged. Frames not in the expected shape are forwarded without a record. LastError
 * is always zero.
 */
#pragma once

// The simulated bus in process, with every request the link puts on the line
// recorded (retries included), "ip" too, which bypasses the link's transfer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comm/link_machine.h"
#include "comm/serial_port.h"
#include "comm/ticks.h"
#include "sim/bus.h"
#include "support/sim_bus_port.h"

struct TSent {
  int Address = 0;
  std::string Command;
};

class TRecordingPort : public ISerialPort {
 public:
  TRecordingPort(trivalon::sim::TSimBus& bus, TFakeTickClock& clock, std::vector<TSent>& sent)
      : inner_(bus, clock), sent_(sent) {}

  void SetPort(int number) override { inner_.SetPort(number); }
  int PortNumber() const override { return inner_.PortNumber(); }
  void SetParams(int baud, int dataBits, char parity, int stopBits) override {
    inner_.SetParams(baud, dataBits, parity, stopBits);
  }
  void SetActive(bool active) override { inner_.SetActive(active); }
  bool Active() const override { return inner_.Active(); }
  void SetRtsToggle(bool on) override { inner_.SetRtsToggle(on); }
  void Send(std::string_view bytes) override {
    // A recognised frame has EOT at byte 0, two address digits at bytes 1-2, STX at byte 5, then
    // the command, then two trailing bytes. Eight bytes is the shortest frame and gives an empty
    // command; in a 12-byte frame the command is bytes 6 to 9.
    if (bytes.size() >= 8 && static_cast<uint8_t>(bytes[0]) == kEot &&
        static_cast<uint8_t>(bytes[5]) == kStx) {
      sent_.push_back({std::stoi(std::string(bytes.substr(1, 2))),
                       std::string(bytes.substr(6, bytes.size() - 8))});
    }
    inner_.Send(bytes);
  }
  bool ReceiveByte(uint8_t& byte) override { return inner_.ReceiveByte(byte); }
  bool ReceiveBufferedByte(uint8_t& byte) override { return inner_.ReceiveBufferedByte(byte); }
  int LastError() const override { return 0; }
  void SetRecorder(ITrafficRecorder* recorder) override { inner_.SetRecorder(recorder); }

 private:
  TSimBusPort inner_;
  // This is a reference, so the vector belongs to the test and must outlive this port.
  std::vector<TSent>& sent_;
};
